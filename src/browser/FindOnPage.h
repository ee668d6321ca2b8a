#pragma once

// Find on page: the search runs inside the page through the "utils" library's JSL object,
// which every page of a pane starts with; this feature keeps only each pane's match count
// (as the page gave it, at most 100, with 100 standing for a hundred or more) and its
// current match, and shows them in the shared counter. The find bar: its field starts the
// library when it begins editing, searches 2 seconds after the last keystroke or at once on
// Return, searches the empty text when cleared, and closes the marks when editing ends.
// It owns the shared find bar and each pane's own find bar, and is the delegate of their
// fields; what it needs of the rest of the screen comes through FindOnPageHost. Main
// thread only.

#include "browser/PaneEvents.h"
#include "screen/ScreenDevice.h"
#include "screen/ScreenNotices.h"
#include "screen/ScreenPanes.h"

#include "platform/foundation/Text.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/TextField.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PaneState;

namespace platform {
class ActionRegistry;
class Button;
class SegmentedControl;
class View;
}

class FindOnPageHost {
public:
    virtual ~FindOnPageHost() = default;

    // The bundle's utility script, which brings the find library into a page.
    virtual const std::string& utilitiesScript() const = 0;
    // The find bar goes away: the curtain lifts and the screen stops waiting for typing.
    virtual void endFindTyping() { }
    // The panes were given back their places: the screen lays their pages out again.
    virtual void resizeWebViews() { }

    // The launcher's flag that one of the screen's fields has the keyboard, which a find
    // field sets on the tablet when it begins editing and clears when it ends.
    virtual bool isTypingInLauncherField() const { return false; }
    virtual void setTypingInLauncherField(bool /*typing*/) { }
    // Return in any of the screen's fields leaves an offline copy's page behind.
    virtual void leaveOfflinePage() { }
    // Clearing the shared field forgets the page text the search was begun from.
    virtual void clearSelectedWebText() { }
};

class FindOnPage final : public platform::TextFieldDelegate, public PaneObserver, public std::enable_shared_from_this<FindOnPage> {
public:
    FindOnPage(ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, FindOnPageHost& host);
    ~FindOnPage();
    FindOnPage(const FindOnPage&) = delete;
    FindOnPage& operator=(const FindOnPage&) = delete;

    // The find bars' actions the interface's controls name.
    void registerActions(platform::ActionRegistry& registry);

    // The find bars' views; the interface may leave any of them out. Per-pane arrays have
    // pane 1 at index 0.
    struct Views {
        // The shared find bar, its field and its previous (segment 0), counter (segment 1)
        // and next (segment 2) control.
        std::shared_ptr<platform::View> searchToolBar;
        std::shared_ptr<platform::TextField> findOnPage;
        std::shared_ptr<platform::SegmentedControl> sharedControl;
        // Each pane's own find bar: field, counter and Done button.
        std::array<std::shared_ptr<platform::TextField>, 3> paneFindOnPage;
        std::array<std::shared_ptr<platform::SegmentedControl>, 3> findOnPageControl;
        std::array<std::shared_ptr<platform::Button>, 3> closeSearchToolBar;
    };
    const Views& views() const { return m_views; }
    Views& outletsForBinding() { return m_views; }

    // Searches the pane's page; the same keywords as the last search do nothing.
    void findOnPage_keywords(int pane, const std::string& keywords);
    // The searches typing starts after its pause, one per pane.
    void findOnPage1(const std::string& keywords) { findOnPage_keywords(1, keywords); }
    void findOnPage2(const std::string& keywords) { findOnPage_keywords(2, keywords); }
    void findOnPage3(const std::string& keywords) { findOnPage_keywords(3, keywords); }
    // The shared control's previous or next segment steps the current pane's match.
    void nextprevResultsFindOnPage(platform::SegmentedControl& control);
    // `sender` names the pane whose bar closes; any sender forgets the last keywords.
    void closeSearchToolBar(const platform::Button* sender);
    // Each pane's place (its view's and its page's frames) is kept for the search's end;
    // a place kept already stays.
    void keepPanePlaces();
    // Without an on-screen keyboard nothing needs to rise: the bar takes the foot of the
    // pane's page, which gives it that room, and the rest of the screen stays as it is.
    // False when the pane's page does not show, to place the bar as for a keyboard.
    bool placeBarUnderPage(int pane);
    // Marks the shared field's text in the pane.
    void findOnPageThread(int pane);
    // Pane 1's count starts again and the shared bar shows.
    void resetFindOnPage();
    // The shared field begins editing: pane counts start again and the bar shows.
    void begin();
    // The shared bar's Done: the marks close, the bar goes and the panes return to where
    // they were before the search.
    void searchToolBarDone();
    // The shared bar slides away and the last keywords are forgotten.
    void hideSearchKeyboard();
    // The shared bar is up over the panes (not parked below the screen).
    bool isOpen() const;
    void forgetKeywords();
    // The words searched for last, which the next search in the same words continues.
    const std::string& previousKeywords() const { return m_previousKeywords; }

    // Makes the feature the delegate of the shared field and the panes' own find fields;
    // it must be held by a shared pointer by then.
    void connectFields();
    // The find fields' editing. The shared field searches the current pane: on Return at
    // once, while typed after a pause, cleared with the empty text; its end closes the
    // marks. A pane's own field searches its pane when cleared, and only the tablet
    // edits it.
    std::optional<bool> textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    std::optional<bool> textFieldShouldReturn(platform::TextField& field) override;
    std::optional<bool> textFieldShouldEndEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    std::optional<bool> textFieldShouldClear(platform::TextField& field) override;
    std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(
        platform::TextField& field, platform::TextRange range, const std::string& replacement) override;
    bool isSharedField(const platform::TextField& field) const;
    // The pane whose own find field this is; 0 for any other field.
    int paneOfField(const platform::TextField& field) const;
    // Typing in the shared field: only the last keystroke's search runs.
    void fieldChanging(platform::TextField& field, platform::TextRange range, const std::string& replacement);
    void cancelTyped(int pane, const std::string& keywords);

    // The pane's current match, counted from 0, and its count as the page gave it.
    int currentMatch(int pane) const;
    std::string matchCount(int pane) const;

private:
    // A new page asked for a pane leaves behind what this kept of the page before.
    void paneLoadAsked(int pane, const std::string& address) override;
    void showCount(const std::shared_ptr<platform::SegmentedControl>& control, const std::string& text) const;
    // A count the page answered, shown on the shared bar and said to a screen reader.
    void showFoundCount(const std::string& text) const;
    // The page's count of the keywords' matches, once it answers.
    void showFound(int pane, const std::string& answer);

    ScreenPanes& m_panes;
    const ScreenDevice& m_device;
    ScreenNotices& m_notices;
    FindOnPageHost& m_host;
    Views m_views;
    std::array<int, 3> m_resultsIndex {};
    std::array<std::string, 3> m_nTotalResults { "0", "0", "0" };
    // The keywords of the last search, which the same keywords do not run again.
    std::string m_previousKeywords;
    // Each pane's view and page frames before the find bar laid the panes out for the
    // search; given back when the search ends.
    std::array<std::optional<std::pair<platform::Rect, platform::Rect>>, 3> m_framesBeforeFind;
    std::vector<platform::ObserverToken> m_paneEvents;
};
