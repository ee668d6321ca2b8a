#pragma once

// The URL bar: the shared bar that slides up over the screen for an address or a web
// search. Text typed into its address field loads in the current pane: what forms a URL
// (with "http://" put in front when it has no scheme) loads with a 60-second time-out,
// anything else becomes a search on the search engine's page, the text travelling as one
// escaped query value. Its search field searches the engine at once. It owns the bar, its
// address and search fields and whether an editing ends by Return, and is the delegate of
// those fields and of the panes' own address fields; other parts of the screen move the
// bar and read its address field through addressBar and addressField. Main thread only.

#include "screen/ScreenDevice.h"
#include "screen/ScreenPanes.h"

#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <optional>
#include <string>

struct PaneState;

namespace platform {
class ActionRegistry;
class Toolbar;
class View;
class WebView;
namespace net {
class URLRequest;
}
}

class URLBarHost {
public:
    virtual ~URLBarHost() = default;

    virtual void setCurrentPane(int number) = 0;
    // The width of the main view, which a wide window makes wider than the phone's.
    virtual double screenWidth() const = 0;
    // While an address is typed the launcher gives way and the curtain covers the screen;
    // when the bar goes the curtain lifts and the screen stops waiting for typing.
    virtual void beginAddressTyping() { }
    virtual void endAddressTyping() { }
    // A page typed into a field is no offline copy.
    virtual void leaveOfflinePage() { }
    // Stops the pane's web view without the screen hearing of it.
    virtual void stopQuietly(PaneState& pane) = 0;
    // Asks the pane for a page (none: a blank page in place); the pane tells what happens
    // to it, and those who mark a pane reset themselves on it (WebPanes::askLoad).
    virtual void askLoad(int pane, const std::optional<platform::net::URLRequest>& request) = 0;
    // The feed the pane shows in place of a page, if it shows one; the pane's own field
    // leaves it behind when its editing ends (browser/ReadingList.h).
    virtual std::optional<std::string> shownFeed(int /*pane*/) const { return std::nullopt; }
    virtual void leaveFeedPage(int /*pane*/) { }

    // ---- While the bar's field or a pane's own address field is typed into ----
    // The launcher's flag that one of the screen's fields has the keyboard, and the
    // launcher's rows coming back when the typing ends.
    virtual bool isTypingInLauncherField() const { return false; }
    virtual void setTypingInLauncherField(bool /*typing*/) { }
    virtual void restoreAfterTyping() { }
    // The tablet's bar field begins editing: the launcher keeps only its search field in
    // sight, and the curtain covers the screen.
    virtual void showOnlyLauncherSearch() { }
    virtual void showCortain() { }
    // The panes' area and the main tool bar take touches, or not while an address is typed.
    virtual void setScreenInteractive(bool /*interactive*/) { }
    // The pane a search or an address loads in comes into sight.
    virtual void bringPaneIntoSight(int /*pane*/) { }
    // A command typed into a pane's own field goes through that pane's command gate as
    // the pane's own load.
    virtual void expectOwnCommandLoad(int /*pane*/, const std::string& /*address*/) { }
};

class URLBar final : public platform::TextFieldDelegate, public platform::SearchBarDelegate {
public:
    URLBar(ScreenPanes& panes, const ScreenDevice& device, URLBarHost& host);
    ~URLBar();
    URLBar(const URLBar&) = delete;
    URLBar& operator=(const URLBar&) = delete;

    // The bar's actions the interface's controls name.
    void registerActions(platform::ActionRegistry& registry);

    struct Views {
        std::shared_ptr<platform::SearchBar> URLToolBarGoogleSearchBar;
        std::shared_ptr<platform::Toolbar> URLToolBar;
        std::shared_ptr<platform::TextField> URLToolBarTextField;
    };
    Views& outletsForBinding() { return m_views; }
    // The bar and its address field; null where the interface has none.
    const std::shared_ptr<platform::Toolbar>& addressBar() const { return m_views.URLToolBar; }
    const std::shared_ptr<platform::TextField>& addressField() const { return m_views.URLToolBarTextField; }
    const std::shared_ptr<platform::SearchBar>& searchField() const { return m_views.URLToolBarGoogleSearchBar; }

    // The bar slides up over the current pane's address, all of it selected, and away.
    void showNewURLBar();
    void hideURLKeyboard();
    // The bar is up over the panes (not parked below the screen).
    bool isOpen() const;
    // The address field shows the current pane's address, unless it is being typed into.
    void updateURLTextField();
    // Return in the address field: the typed text loads in the current pane, or is
    // searched for when it forms no address.
    enum class TypedText { Loaded, Searched };
    TypedText loadTypedText(const std::string& typed);
    // The search engine's page for the search field's text (or the address field's).
    void trySearchGoogle();
    // The search field's search: its results come into sight in the current pane.
    void searchBarSearchButtonClicked(platform::SearchBar& searchBar) override;

    // Makes the bar the delegate of its address and search fields. The panes' own address
    // fields take fieldDelegate() from whoever connects them.
    void connectFields();
    std::shared_ptr<platform::TextFieldDelegate> fieldDelegate();
    // The bar's address field and the panes' own address fields. Return loads what was
    // typed: a command in the pane whose field it is, anything else from the bar in the
    // current pane. On the tablet the bar's field begins by stopping pane 1 and putting
    // the rest of the screen behind the curtain; a pane's field shows its page's address
    // again when left empty. Only the tablet edits a pane's own field.
    std::optional<bool> textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    std::optional<bool> textFieldShouldReturn(platform::TextField& field) override;
    std::optional<bool> textFieldShouldEndEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    std::optional<bool> textFieldShouldClear(platform::TextField& field) override;
    std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(
        platform::TextField& field, platform::TextRange range, const std::string& replacement) override;
    bool isSearchFieldEditing() const;
    void endSearchFieldEditing();

    // Return was pressed in a field; the editing that ends next ended by it. Asking
    // forgets it.
    void noteReturnKey() { m_returnKeyPressed = true; }
    bool takeReturnKeyPressed();
    bool returnKeyPressed() const { return m_returnKeyPressed; }
    // A search in the URL bar began: the bar is being edited until a load starts from it.
    // Nothing sends it yet.
    void main_newURL_Search_Begin() { m_editingURLField = true; }
    bool editingURLField() const { return m_editingURLField; }

private:
    // The pane whose own address field this is; 0 for any other field.
    int paneOfOwnField(const platform::TextField& field);

    ScreenPanes& m_panes;
    const ScreenDevice& m_device;
    URLBarHost& m_host;
    Views m_views;
    bool m_returnKeyPressed { false };
    bool m_editingURLField { false };
    // Keys the bar's actions; they end with it.
    std::shared_ptr<const int> m_lifetime { std::make_shared<const int>(0) };
};
