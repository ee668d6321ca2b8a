#pragma once

// The panes' layout: the stacked arrangement, in which every open pane is a full-width
// sheet whose top edge moves, and the tablet's three-pane arrangement (tri-view). Opening
// and closing single panes with their bars, the split that opens the current pane's
// neighbour before a result loads there, dragging pane 3's top edge, re-fitting pane 3's
// web view after every change, and the layout a picture of one pane is taken in. It owns
// the panes' area, the backdrops behind panes 1 and 2 and pane 2's drag handle; the panes
// themselves and the rest of the screen come through PaneLayoutHost. Main thread only.

#include "screen/ScreenDevice.h"
#include "screen/ScreenPanes.h"

#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

struct PaneState;

namespace platform {
class Button;
class ActionRegistry;
class View;
}

// What the layout asks of the screen around it.
class PaneLayoutHost {
public:
    virtual ~PaneLayoutHost() = default;

    virtual std::shared_ptr<platform::View> mainView() = 0;

    // The open document above the panes: its window, and whether it is being typed in or
    // fills the screen.
    virtual std::shared_ptr<platform::View> documentWindow() = 0;
    virtual bool isDocumentEditing() const = 0;
    virtual bool isDocumentFullScreen() const = 0;
    // The document's text view follows the panes' edges.
    virtual void resizeTextEditor() = 0;

    // A halo menu is up: drags of the panes wait.
    virtual bool isHaloMenuVisible() const = 0;
    // A text field of the screen is being typed into (the keyboard is up).
    virtual bool isTypingInField() const = 0;

    virtual void showSelectedTab(int pane) = 0;
    // The New Tab page in a pane that opens for it, and the blank page of a closed one.
    virtual void insertHTMLTopVisits(int pane) = 0;
    virtual void loadBlankPage(int pane) = 0;

    // Runs `work` after `delay` seconds on the main loop, as a delayed call of the screen
    // keyed by `selector` and `argument`, so the screen may withdraw it.
    virtual void runAfterDelay(double delay, const std::string& selector, platform::Value argument, std::function<void()> work) = 0;
};

class PaneLayout {
public:
    // The views the layout owns, filled from the interface's outlets; any may be missing.
    struct Views {
        // The panes' area: the three sheets lie in it.
        std::shared_ptr<platform::View> browsersRootView;
        // The backdrops behind panes 1 and 2, hidden while the three panes lie side by side.
        std::shared_ptr<platform::View> webViewBkg1;
        std::shared_ptr<platform::View> webViewBkg2;
        // Pane 2's drag handle on its bar.
        std::shared_ptr<platform::View> dragButton2;
        // The arrangements' buttons (tablet): pressed while theirs is on.
        std::shared_ptr<platform::Button> halvesButton;
        std::shared_ptr<platform::Button> triViewButton;
    };

    PaneLayout(ScreenPanes& panes, const ScreenDevice& device, PaneLayoutHost& host);
    PaneLayout(const PaneLayout&) = delete;
    PaneLayout& operator=(const PaneLayout&) = delete;

    Views& outletsForBinding() { return m_views; }
    const Views& views() const { return m_views; }

    // ---- What a person sees ----
    // The three panes lie side by side (tablet).
    bool isTriViewActive() const { return m_triViewActive; }
    // The panes keep fixed places while the tri-view is on.
    bool fixedBrowsersViewMode() const { return m_triViewActive; }
    // Panes 2 and 3's web views were put into their panes by the first tri-view.
    bool w1w2Visible() const { return m_webViewsInSheets; }
    // The tablet's screen at its own size (not a wider window): the arrangements keep the
    // tablet's own frames there.
    bool atTabletSize() const;
    // The height the panes may take: the main view's frame height.
    double availableHeight() const;
    // Where an arrangement of the panes may begin (in the panes' area) so that the open
    // document above them stays in sight: 0 when no document shows.
    double arrangementTop() const;
    // Where pane 3 rests under the document in an area `areaHeight` high. The tablet's
    // upright screen keeps its place at 400; a landscape screen and the phone are too short
    // for that, and the pane rests higher, so that the document's text keeps a useful
    // height above it (a third of the tablet's screen) and its page the rest.
    static double restingTopOfPane3(bool pad, bool landscape, double areaHeight);

    // ---- Showing, hiding and arranging ----
    // Opens a closed pane with its bar, or closes an open one: the controls go at once,
    // the pane itself (and its page) a moment later through hideBrowserView.
    void toggleBrowserView(int pane);
    void toggleBrowserView1() { toggleBrowserView(1); }
    void toggleBrowserView2() { toggleBrowserView(2); }
    void toggleBrowserView3() { toggleBrowserView(3); }
    // The second stage of closing: `pane` is the pane's number as text.
    void hideBrowserView(const std::string& pane);
    void toggleTriView();
    // The split that opens the current pane's neighbour before a result loads there.
    void contextToolBarAnimation();
    // Pane 3 at the top, pane 2 halving the area with it, pane 1 folded to its bar at the
    // bottom; pressed again while they lie so, the panes go back where they were.
    void showBrowser3();
    void showBrowsers();
    // Opens the pane, or unfolds it from its bar, so that a page loaded into it is seen;
    // the page it holds stays.
    void bringPaneIntoSight(int pane);
    // The open panes in front of `pane` (pane 1 lies over pane 2, pane 2 over pane 3) fold
    // to their bars at the area's foot, so that its page shows where it lies.
    void foldPanesInFrontOf(int pane);
    // The open document comes out from under the panes, for a document just made or
    // opened: the three panes and the halves give way as their way back does, and panes
    // raised over it since go down to its foot, their bars stacked in order.
    void bringDocumentIntoSight();
    // Pane 3's top edge follows a drag of its bar to `point`.
    void dragBrowsersView(platform::Point point);
    // Says how much of the panes' height pane 3 takes, once a drag has moved it.
    void announcePaneSize();
    // Pane 3's web view fills its pane down to the bottom of the area; every page then
    // ends where the next pane's bar lies over its sheet, so that its last line can be
    // scrolled into sight.
    void resizeWebViews();

    // ---- The layout for a picture of one pane ----
    // The three panes' vertical origins, to be given back once the picture is taken.
    std::array<double, 3> paneOrigins();
    void setPaneOrigins(const std::array<double, 3>& origins);
    // The given pane and the panes after it at the top, the ones before it as bars at
    // the bottom.
    void layOutPanesForCapture(int pane);

    // The actions of the layout's buttons: the tri-view, pane 3 over pane 2 and each
    // pane's bar.
    void registerActions(platform::ActionRegistry& registry);

private:
    double screenWidth(bool landscape) const;
    void startTriView(bool landscape);
    // The three panes take the frames of a screen resized under them.
    void refitTriView();
    // The screen's width and the panes' area's height the three panes were laid out for.
    std::pair<double, double> triViewShape() const;
    void setTabletTriViewFrames(bool landscape);
    void setWideTriViewFrames(bool landscape);
    void endTriView(bool landscape);
    void openPane(int number);
    void closePane(int number);
    double areaHeight() const;
    double restingTop() const;
    // Each open pane's page down to the top of the pane lying over its sheet (or the
    // area's bottom); the stacked sheets reach the area's bottom.
    void fitPages();
    // A narrow pane's title and address between the buttons of its bar.
    void placeNarrowPaneTitle(PaneState& state);

    ScreenPanes& m_panes;
    const ScreenDevice& m_device;
    PaneLayoutHost& m_host;
    // Keys the layout's actions, so `this` is alive whenever one runs.
    std::shared_ptr<const int> m_lifetime { std::make_shared<const int>(0) };
    // The arrangements' buttons show which is on.
    void showArrangement();

    Views m_views;
    bool m_triViewActive { false };
    std::pair<double, double> m_triViewShape {};
    // Panes 2 and 3's web views were put back into their sheets for the first tri-view.
    bool m_webViewsInSheets { false };
    // The panes' tops before the half-and-half arrangement, and the tops it gave them, so
    // that pressing it again gives the panes back.
    std::optional<std::array<double, 3>> m_topsBeforeHalves;
    std::array<double, 3> m_halvesTops {};
    // The pages that were folded away when the three panes were put side by side.
    std::array<bool, 3> m_pagesFoldedBeforeTriView {};
    // The panes' area's colour before the tablet's three panes coloured their strip.
    std::optional<std::optional<platform::Color>> m_rootColourBeforeTriView;
};
