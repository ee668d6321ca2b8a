// Pane layout: the stacked arrangement, in which every open pane is a full-width sheet
// whose top edge moves, and the tablet's three-pane arrangement (tri-view). Opening and
// closing single panes with their bars, the split that opens the current pane's
// neighbour before a result loads there, dragging pane 3's top edge and re-fitting pane
// 3's web view after every change. Closing is two-staged: the controls go at once, the
// pane itself (and its page) after 0.3 seconds.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cmath>

using namespace platform;

using browser::setTouchable;
using browser::setY;

namespace {

// Height of each pane's bar; a pane's web view starts this far below its sheet's top, and a sheet
// with less than three bars of room under it counts as folded.
constexpr double kBarHeight = 44;
// Time between hiding a closing pane's controls and hiding the pane itself and blanking its page.
constexpr double kCloseDelay = 0.3;
constexpr double kSplitDuration = 0.5;
constexpr double kTriViewDuration = 0.3;
// Half a second is the split animation's duration; the web views are re-fitted 0.1 seconds after
// it.
constexpr double kResizeAfterSplit = 0.6;

template<typename ViewType>
void show(const std::shared_ptr<ViewType>& view)
{
    browser::setHidden(view, false);
}

template<typename ViewType>
void hide(const std::shared_ptr<ViewType>& view)
{
    browser::setHidden(view, true);
}

// A missing view reads as sitting at the top, so a pane without a sheet contributes a top of 0.
double yOf(const std::shared_ptr<View>& view)
{
    return view ? view->frame().origin.y : 0;
}

// A pane without a sheet counts as closed.
bool isOpen(const PaneState& pane)
{
    return pane.browserView && !pane.browserView->isHidden();
}

// A narrow pane's address under its title, inside the pane.
void placeTriViewAddress(PaneState& state, double x, double width)
{
    // Only the field's x and width change; its y and height stay as they were.
    if (!state.URLSearchInput)
        return;
    const Rect frame = state.URLSearchInput->frame();
    state.URLSearchInput->setFrame(Rect(x, frame.origin.y, width, frame.size.height));
}

// The screen's width: the device's, or more in a wide window.
double screenWidth(LumorandeViewController& c, bool landscape)
{
    // Never narrower than the device: a landscape window 1366 wide gives 1366, one narrower than
    // 1024 gives 1024.
    const double device = landscape ? 1024 : 768;
    auto main = c.view();
    return main ? std::max(device, main->bounds().size.width) : device;
}

// Tri-view on: the panes' frames are kept for its end, then set to the three-pane frames.
void startTriView(LumorandeViewController& c, bool landscape)
{
    // pane(1) to pane(3) are dereferenced directly, so all three must exist.
    PaneState& first = *c.pane(1);
    PaneState& second = *c.pane(2);
    PaneState& third = *c.pane(3);
    c.browser.fixedBrowsersViewMode = true;
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *c.pane(n);
        hide(state.URLSearchToolBar);
        // Kept before any frame changes so endTriView can put each sheet back; a pane without a
        // sheet keeps an empty rect.
        state.previousBrowserFrame = state.browserView ? state.browserView->frame() : Rect();
    }
    hide(first.dragBrowser);
    hide(second.dragBrowser);
    hide(c.views.webViewBkg1);
    hide(c.views.webViewBkg2);
    show(third.titleBkgTriView);
    show(second.titleBkgTriView);

    // The arrangement fills the panes' area below the open document: its frames are
    // pressed into the room between the document and pane 1's lower edge.
    const double top = c.arrangementTop();
    // Pane 1's lower edge in the device's arrangement: landscape 450 + 251 = 701, portrait 551 +
    // 407 = 958.
    const double bottom = landscape ? 701 : 958;
    // With no document open top is 0 and scale is 1, leaving the frames as given; in portrait with
    // top 200, scale is (958 - 200) / 958, about 0.79.
    const double scale = (bottom - top) / bottom;
    // The arrangement's frames are the device's; a wider screen spreads them across.
    const double across = screenWidth(c, landscape) / (landscape ? 1024.0 : 768.0);
    // Example in portrait with top 200 and across 1: pane 3's (0, 22, 380, 524) becomes y 200 + 22
    // × 0.79 ≈ 217 and height 524 × 0.79 ≈ 415.
    auto below = [top, scale, across](Rect frame) {
        return Rect(frame.origin.x * across, top + frame.origin.y * scale, frame.size.width * across, frame.size.height * scale);
    };
    auto setFrame = [&below](const std::shared_ptr<View>& view, Rect frame) {
        if (view)
            view->setFrame(below(frame));
    };
    Animation::animate(kTriViewDuration, [&] {
        if (landscape && c.views.browsersRootView) {
            Rect root = c.views.browsersRootView->frame();
            // In landscape the root is made 1024 tall, leaving room for the arrangement's frames.
            root.size.height = 1024;
            c.views.browsersRootView->setFrame(root);
        }
        setFrame(third.browserView, landscape ? Rect(0, 22, 506, 424) : Rect(0, 22, 380, 524));
        setFrame(second.browserView, landscape ? Rect(517, 22, 506, 424) : Rect(388, 22, 380, 524));
        setFrame(first.browserView, landscape ? Rect(0, 450, 1024, 251) : Rect(0, 551, 768, 407));
        // Pane 1's page sits below its bar; 207 and 363 are its sheet heights 251 and 407 less the
        // 44 of the bar, pressed by the same scale.
        if (first.webView) {
            Rect frame = first.webView->frame();
            frame.origin.y = 44;
            frame.size.height = (landscape ? 207 : 363) * scale;
            first.webView->setFrame(frame);
        }
        for (PaneState* state : { &second, &third }) {
            if (!state->webView)
                continue;
            // Landscape pins the narrow pages to x 0; portrait keeps their current x. Width and
            // height are the narrow sheets' own (506 or 380 wide, 424 − 44 or 524 − 44 tall),
            // spread and pressed like the sheets.
            double x = landscape ? 0 : state->webView->frame().origin.x;
            double width = (landscape ? 506 : 380) * across;
            double height = (landscape ? 380 : 480) * scale;
            state->webView->setFrame(Rect(x, 44, width, height));
        }
    });
    // x and width are spread across a wider screen; y is taken as given and the height is kept.
    auto placeTitle = [across](const std::shared_ptr<Label>& title, double x, double y, double width) {
        if (!title)
            return;
        Rect frame = title->frame();
        title->setFrame(Rect(x * across, y, width * across, frame.size.height));
    };
    // The narrow panes' addresses stay inside them, under their titles.
    for (PaneState* state : { &second, &third })
        placeTriViewAddress(*state, (landscape ? 50 : 20) * across, (landscape ? 380 : 360) * across);
    if (landscape) {
        // A y of −33 places the narrow panes' titles above their sheets' tops.
        placeTitle(third.title, 50, -33, 380);
        placeTitle(second.title, 50, -33, 380);
    } else {
        placeTitle(third.title, 20, -33, 360);
        placeTitle(second.title, 20, -33, 360);
        // Pane 1's title keeps its height on the bar and only moves across in portrait.
        if (first.title) {
            Rect frame = first.title->frame();
            placeTitle(first.title, 244, frame.origin.y, 280);
        }
    }
}

// Tri-view off: the panes get the frames they had before it, then the full width.
void endTriView(LumorandeViewController& c, bool landscape)
{
    // pane(1) to pane(3) must exist; they are dereferenced directly.
    PaneState& first = *c.pane(1);
    PaneState& second = *c.pane(2);
    PaneState& third = *c.pane(3);
    c.browser.fixedBrowsersViewMode = false;
    show(first.dragBrowser);
    show(second.dragBrowser);
    show(c.views.webViewBkg1);
    show(c.views.webViewBkg2);
    hide(third.titleBkgTriView);
    hide(second.titleBkgTriView);
    if (c.views.browsersRootView)
        c.views.browsersRootView->setAutoresizesSubviews(true);
    // The saved frames come back first; the next animation block then stretches the sheets to the
    // screen's full width.
    Animation::animate(kTriViewDuration, [&] {
        for (int n = 1; n <= 3; ++n) {
            if (c.pane(n)->browserView)
                c.pane(n)->browserView->setFrame(c.pane(n)->previousBrowserFrame);
        }
    });
    const double width = screenWidth(c, landscape);
    // x and y change only when given; the width always becomes the screen's.
    auto widen = [width](const std::shared_ptr<View>& view, std::optional<double> x, std::optional<double> y) {
        if (!view)
            return;
        Rect frame = view->frame();
        if (x)
            frame.origin.x = *x;
        if (y)
            frame.origin.y = *y;
        frame.size.width = width;
        view->setFrame(frame);
    };
    Animation::animate(kTriViewDuration, [&] {
        widen(c.views.browsersRootView, std::nullopt, std::nullopt);
        // Pane 3 goes back to the top of the room the open document leaves.
        widen(third.browserView, std::nullopt, c.arrangementTop());
        // Pane 2 left its right-hand place in tri-view, so it goes back to x 0.
        widen(second.browserView, 0.0, std::nullopt);
        widen(first.browserView, std::nullopt, std::nullopt);
        widen(second.webView, 0.0, std::nullopt);
        widen(third.webView, std::nullopt, std::nullopt);
    });
    for (int n = 1; n <= 3; ++n) {
        auto& title = c.pane(n)->title;
        if (!title)
            continue;
        // In the middle of the bar, as wide as the device's.
        const double height = title->frame().size.height;
        const double titleWidth = landscape ? 350 : 280;
        // Example: a 1024-wide landscape screen with a 350-wide title gives x = (1024 − 350) / 2 =
        // 337.
        const double x = std::round((width - titleWidth) / 2);
        title->setFrame(Rect(x, 0, titleWidth, height));
        // Only panes 2 and 3 had their address moved in tri-view, so only theirs is put back under
        // the title.
        if (n >= 2)
            placeTriViewAddress(*c.pane(n), x, titleWidth);
    }
}
}

double LumorandeViewController::availableHeight() const
{
    auto main = const_cast<LumorandeViewController*>(this)->view();
    // Without a main view the height is 0, and every top derived from it starts at 0.
    if (!main)
        return 0;
    // The device gives the main view's frame in the window's unturned coordinates, where the
    // height on screen is the frame's width in landscape. Our windows give frames in the
    // turned coordinates, so the height on screen is the frame's height either way.
    return main->frame().size.height;
}

double LumorandeViewController::arrangementTop() const
{
    // The document lies under the panes; it shows above pane 3's resting top edge, which
    // an arrangement leaves free while the document is open on the screen.
    const auto& document = documentEditor().documentWindow();
    const auto& root = views.browsersRootView;
    // No document, no panes' area, a hidden document or a full-screen document all give 0, letting
    // pane 3 reach the top.
    if (!document || !root || document->isHidden() || documentEditor().isFullScreen())
        return 0;
    // The same resting tops toggleBrowserView gives pane 3 when it opens.
    const double restingTop = isPad() ? 400 : 220;
    const double documentBottom = document->convertRectToView(document->bounds(), root.get()).maxY();
    // Example on a tablet: a document ending 520 down the panes' area gives 400, one ending at 150
    // gives 150, and one above the area gives 0.
    return std::clamp(documentBottom, 0.0, restingTop);
}

void LumorandeViewController::bringPaneIntoSight(int number)
{
    PaneState* state = pane(number);
    if (!state || !state->browserView || !views.browsersRootView)
        return;
    // Clearing the flag first keeps toggleBrowserView from filling the pane with the top-visits
    // page.
    if (state->browserView->isHidden()) {
        // Opened for the page about to load, not for the New Tab page.
        state->isLoadingTopPage = false;
        toggleBrowserView(number);
    }
    const double rootHeight = views.browsersRootView->bounds().size.height;
    const double top = yOf(state->browserView);
    // Example: with a 900-tall area and the sheet's top at 800, only 100 remains, under the 132 of
    // three bars, so the pane unfolds.
    const bool folded = !state->webView || state->webView->isHidden() || rootHeight - top < 3 * kBarHeight;
    if (!folded)
        return;
    // Unfolded to the top of the room under the open document, down to the area's bottom.
    const double target = arrangementTop();
    // The views are captured by shared pointer so the animation block still has them when it runs.
    auto sheet = state->browserView;
    auto page = state->webView;
    show(page);
    show(state->barbkg);
    setTouchable(sheet, true);
    Animation::animate(0.5, 0, AnimationOptionCurveEaseInOut, [sheet, page, target, rootHeight] {
        Rect frame = sheet->frame();
        sheet->setFrame(Rect(frame.origin.x, target, frame.size.width, rootHeight - target));
        if (page)
            page->setFrame(Rect(0, kBarHeight, frame.size.width, std::max(0.0, rootHeight - target - kBarHeight)));
    });
    // Called once the animation is set up, so the text editor fits the pane's new top.
    resizeTextEditor();
}

void LumorandeViewController::toggleBrowserView(int number)
{
    PaneState* state = pane(number);
    if (!state || !state->browserView)
        return;

    // A pane that was loading loses its spinner and stop button in both directions.
    if (state->activityInd && state->activityInd->isAnimating()) {
        hide(state->webStop);
        hide(state->activityInd);
    }
    if (state->selTab)
        state->selTab->setAlpha(0);

    // An open pane closes in two stages: its controls go now and the maximize button appears;
    // hideBrowserView hides the sheet and blanks the page after kCloseDelay.
    if (!state->browserView->isHidden()) {
        hide(state->title);
        hide(state->haloBrowserMenuButton);
        hide(state->addTabButton);
        hide(state->closeTabButton);
        hide(state->minimizeBrowserView);
        hide(state->toolBar);
        show(state->maximizeBrowserView);
        std::string argument = std::to_string(number);
        // The pane number travels as text, matching the "1", "2" and "3" that hideBrowserView
        // compares against.
        afterDelay(*this, kCloseDelay, "hideBrowserView", Value(argument),
            [argument](LumorandeViewController& self) { self.hideBrowserView(argument); });
        if (number != 3)
            resizeWebViews();
        return;
    }

    PaneState& first = *pane(1);
    PaneState& second = *pane(2);
    PaneState& third = *pane(3);
    if (number != 3) {
        PaneState& other = number == 1 ? second : first;
        // Panes 1 and 2 open at the other one's top if it is open, else at pane 3's, else at 0.
        // Example: opening pane 2 with pane 1 closed and pane 3 at 400 puts pane 2 at 400.
        double top = isOpen(other) ? yOf(other.browserView) : isOpen(third) ? yOf(third.browserView) : 0;
        setY(state->browserView, top);
        updateTabs();
    }

    if (number == 1) {
        show(state->webView);
        browser::setTitle(*state, "New Tab");
        show(state->title);
        show(state->haloBrowserMenuButton);
        show(state->addTabButton);
        show(state->closeTabButton);
        show(state->browserView);
        show(state->minimizeBrowserView);
        show(state->barbkg);
        show(state->toolBar);
        hide(state->maximizeBrowserView);
        setTouchable(state->browserView, true);
    } else if (number == 2) {
        show(state->browserView);
        show(state->webView);
        show(state->barbkg);
        show(browser.dragButton2);
        show(state->addTabButton);
        show(state->closeTabButton);
        show(state->title);
        show(state->haloBrowserMenuButton);
        show(state->toolBar);
        show(state->minimizeBrowserView);
        hide(state->maximizeBrowserView);
    } else {
        // Pane 3 starts below the screen at 1024 and slides up to its resting top, 400 on a tablet
        // and 220 otherwise.
        setY(state->browserView, 1024);
        show(state->browserView);
        show(state->title);
        show(state->addTabButton);
        show(state->closeTabButton);
        show(state->haloBrowserMenuButton);
        show(state->toolBar);
        show(state->minimizeBrowserView);
        hide(state->maximizeBrowserView);
        auto sheet = state->browserView;
        double top = isPad() ? 400 : 220;
        Animation::animate(0.5, 0, AnimationOptionCurveEaseInOut, [sheet, top] { setY(sheet, top); });
        show(state->webView);
        show(state->barbkg);
    }

    if (number != 3)
        showSelectedTab(number);
    resizeTextEditor();
    // The top-visits page is inserted only for panes 1 and 2, and only when the pane opens for its
    // top page.
    if (number != 3 && state->isLoadingTopPage)
        insertHTMLTopVisits(number);
    resizeWebViews();
}

void LumorandeViewController::hideBrowserView(const std::string& argument)
{
    PaneState& first = *pane(1);
    PaneState& second = *pane(2);
    PaneState& third = *pane(3);
    // Arguments other than "1", "2" and "3" hide nothing; only the all-closed check and the text
    // editor's resize run.
    if (argument == "1") {
        hide(first.browserView);
        loadBlankPage(1);
        setY(first.browserView, 0);
        updateTabs();
        // The selected tab moves to the next pane still open, pane 2 before pane 3.
        if (isOpen(second))
            showSelectedTab(2);
        else if (isOpen(third))
            showSelectedTab(3);
    } else if (argument == "2") {
        hide(second.browserView);
        loadBlankPage(2);
        // When both neighbours are open, pane 3's top set after this overrides pane 1's.
        if (isOpen(first))
            setY(second.browserView, yOf(first.browserView));
        if (isOpen(third)) {
            setY(second.browserView, yOf(third.browserView));
            show(third.webView);
            show(third.barbkg);
        }
        updateTabs();
        if (isOpen(first))
            showSelectedTab(1);
        else if (isOpen(third))
            showSelectedTab(3);
    } else if (argument == "3") {
        hide(third.browserView);
        loadBlankPage(3);
        updateTabs();
    }

    // With every pane closed, no tab indicator or add-tab button is left showing.
    if (!isOpen(first) && !isOpen(second) && !isOpen(third)) {
        for (int n = 1; n <= 3; ++n) {
            if (pane(n)->selTab)
                pane(n)->selTab->setAlpha(0);
            hide(pane(n)->addTabButton);
        }
    }
    resizeTextEditor();
}

void LumorandeViewController::toggleTriView()
{
    // The flag is flipped first, so it already states the arrangement being entered.
    browser.isTriViewActivated = !browser.isTriViewActivated;
    PaneState& second = *pane(2);
    PaneState& third = *pane(3);
    show(second.title);
    show(third.title);
    // The pages of panes 2 and 3 are put into their sheets once; the flag keeps later toggles from
    // adding them again.
    if (!browser.w1w2Visible) {
        if (second.browserView && second.webView)
            second.browserView->addSubview(second.webView);
        if (third.browserView && third.webView)
            third.browserView->addSubview(third.webView);
        browser.w1w2Visible = true;
    }
    bool landscape = screenWindow().isLandscape();

    if (browser.isTriViewActivated)
        startTriView(*this, landscape);
    else
        endTriView(*this, landscape);
}

void LumorandeViewController::contextToolBarAnimation()
{
    PaneState& first = *pane(1);
    PaneState& second = *pane(2);
    PaneState& third = *pane(3);
    int current = shell.currentLumorandeViewId;
    double H = availableHeight();

    // From pane 1 the split opens pane 2; from pane 2 or 3 it opens both panes 2 and 3, each only
    // if closed.
    if (current == 1 && !isOpen(second))
        toggleBrowserView(2);
    if ((current == 2 || current == 3) && !isOpen(second))
        toggleBrowserView(2);
    if ((current == 2 || current == 3) && !isOpen(third))
        toggleBrowserView(3);

    Animation::beginAnimations();
    Animation::setAnimationDuration(kSplitDuration);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    if (current == 1) {
        // Pane 1 takes the lower half: with H 1004 its top is (1004 − 44) × 0.5 = 480, and panes 2
        // and 3 are stacked at 0.
        setY(first.browserView, (H - kBarHeight) * 0.5);
        setY(second.browserView, 0);
        setY(third.browserView, 0);
        show(first.webView);
        show(first.barbkg);
        setTouchable(first.browserView, true);
        show(second.webView);
        show(second.barbkg);
        show(browser.dragButton2);
    } else if (current == 2 || current == 3) {
        // Pane 1 is pushed down to two bar heights above the bottom of the available height.
        setY(first.browserView, H - 2 * kBarHeight);
        // Pane 3 rests below the open document, as in the three-pane arrangement, so a
        // page opened there (a share page) leaves the document in reach.
        const bool editing = documentEditor().isEditing();
        double thirdTop = editing ? 0 : arrangementTop();
        // Pane 2 takes the middle of the room between pane 3's top and the last bar: with H 1004
        // and thirdTop 300 it is 300 + (960 − 300) × 0.5 = 630.
        double secondTop = thirdTop > 0 ? thirdTop + (H - kBarHeight - thirdTop) * 0.5 : (H - kBarHeight) * 0.5;
        if (current == 3) {
            // While the document is being edited from pane 3, pane 3 takes the middle and pane 2
            // drops to two bars above the bottom.
            if (editing) {
                secondTop = H - 2 * kBarHeight;
                thirdTop = (H - kBarHeight) * 0.5;
            } else if (screenWindow().isLandscape() && thirdTop == 0) {
                secondTop = (H - 2 * kBarHeight) * 0.5;
            }
        }
        setY(second.browserView, secondTop);
        setY(third.browserView, thirdTop);
        show(second.webView);
        show(second.barbkg);
        show(browser.dragButton2);
        setTouchable(second.browserView, true);
        show(third.webView);
        show(third.barbkg);
        if (isOpen(first))
            show(first.barbkg);
    }
    updateTabs();
    Animation::commitAnimations();

    // The web views are re-fitted once the split animation has run its course.
    afterDelay(*this, kResizeAfterSplit, "resizeWebViews", [](LumorandeViewController& self) { self.resizeWebViews(); });
}

void LumorandeViewController::showBrowser3()
{
    double H = availableHeight();
    bool landscape = screenWindow().isLandscape();
    // In landscape pane 1 stops at 704; otherwise one bar above the bottom, 960 when H is 1004.
    double firstTop = landscape ? 704 : H - kBarHeight;
    // Pane 3 begins below the open document; pane 2 halves the room left under it.
    const double top = arrangementTop();
    // Example with H 1004 in portrait and no document: top 0, so pane 2 sits at (1004 − 44) × 0.5
    // = 480, above pane 1 at 960.
    double secondTop = top > 0 ? top + (firstTop - top) * 0.5 : (H - kBarHeight) * 0.5;
    // Editing overrides the split: pane 2 drops to 660 in landscape or two bars above the bottom
    // in portrait.
    if (documentEditor().isEditing())
        secondTop = landscape ? 660 : H - 2 * kBarHeight;
    Animation::beginAnimations();
    Animation::setAnimationDuration(kSplitDuration);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    setY(pane(3)->browserView, top);
    setY(pane(2)->browserView, secondTop);
    setY(pane(1)->browserView, firstTop);
    Animation::commitAnimations();
}

void LumorandeViewController::showBrowsers()
{
    for (int n = 1; n <= 3; ++n)
        show(pane(n)->webView);
}

void LumorandeViewController::toggleBrowsersView()
{
    hideScribels();
}

void LumorandeViewController::dragBrowsersView(Point point)
{
    // Drags are ignored while the halo menu is up.
    if (halo().isMenuVisible())
        return;
    // Animations are off for the drag, so the sheet follows the finger at once; they are turned
    // back on before returning.
    Animation::setAnimationsEnabled(false);
    if (shell.currentLumorandeViewId == 3) {
        PaneState& third = *pane(3);
        // Only pane 3 moves. The touch is held at least one bar down, and the sheet's top sits one
        // bar above it: a touch at 300 puts the top at 256, a touch at 44 or above it puts it at
        // 0.
        double y = std::max(point.y, kBarHeight);
        show(third.webView);
        setY(third.browserView, y > kBarHeight ? y - kBarHeight : 0);
        // On a phone the sheet snaps to 416 in portrait or 256 in landscape once the touch comes
        // within a bar of 480 or 320.
        if (!isPad()) {
            if (!screenWindow().isLandscape() && y + kBarHeight >= 480)
                setY(third.browserView, 416);
            else if (screenWindow().isLandscape() && y + kBarHeight >= 320)
                setY(third.browserView, 256);
        }
        auto main = view();
        if (isPad() && main) {
            const double limit = availableHeight();
            // On a tablet the sheet stops with its bar at the bottom of the available height.
            if (y + kBarHeight >= limit)
                setY(third.browserView, limit - kBarHeight);
        }
    }
    // Tabs are updated after any drag, even one that moved no pane.
    updateTabs();
    Animation::setAnimationsEnabled(true);
}

void LumorandeViewController::resizeWebViews()
{
    // Nothing is re-fitted while the document is being edited or shown full screen; only pane 3's
    // page is ever resized here.
    if (documentEditor().isEditing() || documentEditor().isFullScreen())
        return;
    PaneState& third = *pane(3);
    if (!third.webView)
        return;
    Rect frame = third.webView->frame();
    double top = yOf(third.browserView);
    if (isPad() || !launcher().isTypingInField()) {
        // The page reaches the bottom of the available height: with H 1004 and the sheet's top at
        // 400 it is 1004 − 44 − 400 = 560 tall.
        frame.size.height = availableHeight() - kBarHeight - top;
        third.webView->setFrame(frame);
        return;
    }
    auto main = view();
    if (!main || !isOpen(third))
        return;
    Rect mainFrame = main->frame();
    // On a phone while typing, the page is re-fitted only when pane 3 is open and its top lies
    // within 260 of the main view's bottom.
    if (!(top > mainFrame.size.height - 260))
        return;
    frame.origin.y = kBarHeight;
    // The frame is in turned coordinates (see availableHeight).
    frame.size.height = mainFrame.size.height - (screenWindow().isLandscape() ? 494 : 406) - top;
    third.webView->setFrame(frame);
}
