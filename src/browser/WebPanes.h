#pragma once

// WebPanes: the three web panes of the main screen and which of them is the current one.
// It owns each pane's record (its views, its history list, its load and page flags), gives
// panes 1 and 2 a fresh web view for every top-level load the application starts, goes
// back and forward through a pane's own history, reloads, stops and clears panes, chooses
// the current pane (its tab), opens a new tab in the first closed pane, keeps the shared
// tool bar's buttons enabled or hidden as the panes allow, and sets the user agent the
// panes send. What it needs of the rest of the screen comes through the roles of
// WebPanesRoles.h. Main thread only.

#include "browser/PaneState.h"
#include "browser/WebPanesRoles.h"
#include "screen/ScreenPanes.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class InPageScripts;

namespace platform {
class ActionRegistry;
class Button;
class Label;
class TextField;
class TextFieldDelegate;
class View;
class WebView;
class WebViewDelegate;
}

class WebPanes final : public ScreenPanes, public PaneObserver {
public:
    WebPanes(const WebPanesRoles& roles, const InPageScripts& scripts);
    WebPanes(const WebPanes&) = delete;
    WebPanes& operator=(const WebPanes&) = delete;

    // The views it owns; the interface definition fills them.
    struct Views {
        // The current pane's number, shown on the panes' tool bar.
        std::shared_ptr<platform::Label> currentBrowserIdLabel;
        // The tool bar the panes share and its buttons; the interface may leave any of
        // them out, so every use checks them.
        std::shared_ptr<platform::View> browsersMainToolbar;
        std::shared_ptr<platform::Button> browserBackButton;
        std::shared_ptr<platform::Button> browserForwardButton;
        std::shared_ptr<platform::Button> browserReloadButton;
        std::shared_ptr<platform::Button> browserAddFavoriteButton;
        std::shared_ptr<platform::Button> browserShowLauncher;
        std::shared_ptr<platform::Button> browserNewURLButton;
        std::shared_ptr<platform::Button> readAloudButton;
        std::shared_ptr<platform::Button> readerButton;
        std::shared_ptr<platform::Button> RSSButton;
        std::shared_ptr<platform::Button> searchButton;
        std::shared_ptr<platform::Button> haloBrowserMenu;
        std::shared_ptr<platform::Button> haloExtensionsMenu;
    };
    const Views& views() const { return m_views; }
    Views& outletsForBinding() { return m_views; }

    // The panes as every feature that works on them asks for them (ScreenPanes.h).
    PaneState* pane(int number) override;
    const PaneState* pane(int number) const override;
    int currentPane() const override { return m_currentPane; }
    int paneNumberOf(const platform::WebView& webView) const override;
    std::array<PaneState, 3>& panes() { return m_panes; }
    // The pane the shared tool bar acts on.
    int currentLumorandeViewId() const { return m_currentPane; }
    void setCurrentLumorandeViewId(int number) { m_currentPane = number; }
    // Writes the current pane's number on the tool bar.
    void showCurrentPaneNumber();

    // Web views: their delegate and first scripts, a top-level load (panes 1 and 2 on a
    // fresh web view, pane 3 in place; no request leaves panes 1 and 2 blank).
    void connectWebViews(const std::weak_ptr<platform::TextFieldDelegate>& addressFieldDelegate);
    void delayedReset(int pane, const std::optional<platform::net::URLRequest>& request);
    // A page a person asked for (an address or a search typed into the URL bar): the pane
    // announces the load asked, on which the features that mark a pane (reader and feed
    // mode, translation, its find bar, an offline copy) reset themselves; a load under way
    // stops without the screen hearing of it, and the pane loads `request` (nothing: a
    // blank page in place).
    void askLoad(int pane, const std::optional<platform::net::URLRequest>& request);
    void delayedReset1(const std::optional<platform::net::URLRequest>& request) { delayedReset(1, request); }
    void delayedReset2(const std::optional<platform::net::URLRequest>& request) { delayedReset(2, request); }
    void delayedReset3(const std::optional<platform::net::URLRequest>& request) { delayedReset(3, request); }
    static void cleanWebView(const std::shared_ptr<platform::WebView>& webView);
    void prepareUIWebViews();
    // The scripts every page of a pane starts with: the bundle's utility script.
    std::vector<std::string> pageScripts() const;

    // User agents and cookies. The panes send one agent for the session, the device's
    // own; only the page that document translation opens is asked for with the desktop
    // browser's (activate before it loads, deactivate once it is filled).
    static const char* desktopUserAgent();
    static std::string deviceUserAgent();
    static void activateDesktopAgent();
    static void deactivateDesktopAgent();
    void delCookies();

    // History, back, forward and reload.
    void addCurrentURLToHistory(int pane);
    void browserBack(int pane);
    void browserBack1() { browserBack(1); }
    void browserBack2() { browserBack(2); }
    void browserBack3() { browserBack(3); }
    void browserForward(int pane);
    void browserForward1() { browserForward(1); }
    void browserForward2() { browserForward(2); }
    void browserForward3() { browserForward(3); }
    void reload_webView(int pane);
    void reload_webView1() { reload_webView(1); }
    void reload_webView2() { reload_webView(2); }
    void reload_webView3() { reload_webView(3); }
    void delHistory();

    // Loading into pane 3 (a link held in pane 3 into pane 2), stopping, clearing.
    void openURLInWindow(const std::string& url);
    void openURLInNewWindow(const std::string& url);
    void openLinkInAnotherPane(const std::string& url);
    void stop_webView(int pane);
    void stop_webView1() { stop_webView(1); }
    void stop_webView2() { stop_webView(2); }
    void stop_webView3() { stop_webView(3); }
    void loadBlankPage(int pane);
    void loadBlankPagePressed();
    void updateBrowsersUINoNetwork();

    // Tabs and the shared tool bar.
    void browserActions(const platform::Button& button);
    void showSelectedTab(int pane);
    void addNewTab();
    void enableBrowserButtons();
    void disableBrowserButtons();
    void enableBrowsersMainToolBar();
    void disableBrowsersMainToolBar();
    void updateBrowserBackForwardButtons();
    // Hooks the panes' tool bars once had: each bar's buttons are shown and updated by the
    // operations above, the tabs by showSelectedTab, the find bar by FindOnPage, and the
    // reader runs on the main thread. They stay as the places for that work; nothing sends
    // them but the look-ups, which hide the target pane's buttons.
    void showBrowserButtons(int) { }
    void hideBrowserButtons(int) { }
    void updateButtons() { }
    void updateTabs() { }
    void showSearchToolbar() { }
    void readerWebsite1_Thread() { }

    // The shared tool bar's buttons by role; null where the interface has none.
    enum class ToolBarButton {
        Back,
        Forward,
        Reload,
        AddFavorite,
        ShowLauncher,
        NewURL,
        ReadAloud,
        Reader,
        Feed,
        Search,
        HaloMenu,
        HaloExtensions
    };
    const std::shared_ptr<platform::Button>& button(ToolBarButton which) const;

    // Whether the pane keeps the page at this place of its history as the answer to a form.
    bool keepsFormAnswer(int pane, int historyIndex) const;

    // The actions of the panes' buttons: each pane's stop, the new tab, the blank page and
    // the shared tool bar's.
    void registerActions(platform::ActionRegistry& registry);

private:
    void paneLoadFinished(int pane) override;
    void paneTitleChanged(int pane, const std::string& title) override;

    void goThroughHistory(int pane, bool forward);
    // Going back or forward onto a form's answer shows the page kept of it: the form is not
    // sent again, and never without its contents.
    // `from` is the place the pane stands at before the step.
    bool showKeptFormAnswer(int pane, const std::string& entry, int from);
    void keepFormAnswer(int pane, std::size_t historyIndex, const std::string& entry);
    // Stops the pane's web view without the screen hearing of it.
    void stopQuietly(PaneState& pane);

    WebPanesRoles m_roles;
    const InPageScripts& m_scripts;
    // Keys the panes' actions, so `this` is alive whenever one runs.
    std::shared_ptr<const int> m_lifetime { std::make_shared<const int>(0) };
    Views m_views;
    std::array<PaneState, 3> m_panes { PaneState(1), PaneState(2), PaneState(3) };
    // A pane whose page loaded is announced once its title is read from the page.
    std::array<bool, 3> m_loadToAnnounce {};
    std::vector<platform::ObserverToken> m_paneEvents;
    int m_currentPane { 0 };
    // Per pane, the pages that answered a form, by their place in the pane's history.
    struct FormAnswer {
        std::string entry;
        std::string html;
    };
    std::array<std::map<std::size_t, FormAnswer>, 3> m_formAnswers;
};
