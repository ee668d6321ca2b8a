// The panes' layout. Closing a pane is two-staged: the controls go at once, the pane itself
// (and its page) after 0.3 seconds. The three-pane arrangement keeps the stacked frames
// for its end.

#include "browser/PaneLayout.h"

#include "browser/PaneControls.h"
#include "browser/PaneState.h"

#include "platform/foundation/Format.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActionRegistry.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace platform;

namespace {

constexpr double kLayoutBarHeight = 44;
constexpr double kLayoutCloseDelay = 0.3;
constexpr double kLayoutSplitDuration = 0.5;
constexpr double kLayoutTriViewDuration = 0.3;
constexpr double kLayoutResizeAfterSplit = 0.6;

template<typename ViewType>
void showPaneView(const std::shared_ptr<ViewType>& view)
{
    browser::setHidden(view, false);
}

template<typename ViewType>
void hidePaneView(const std::shared_ptr<ViewType>& view)
{
    browser::setHidden(view, true);
}

double sheetTopOf(const std::shared_ptr<View>& view)
{
    return view ? view->frame().origin.y : 0;
}

bool isSheetOpen(const PaneState& pane)
{
    return pane.views().browserView && !pane.views().browserView->isHidden();
}

// A narrow pane's address under its title, inside the pane.
void placeNarrowPaneAddress(PaneState& state, double x, double width)
{
    if (!state.views().URLSearchInput)
        return;
    const Rect frame = state.views().URLSearchInput->frame();
    state.views().URLSearchInput->setFrame(Rect(x, frame.origin.y, width, frame.size.height));
}

}

PaneLayout::PaneLayout(ScreenPanes& panes, const ScreenDevice& device, PaneLayoutHost& host)
    : m_panes(panes),
      m_device(device),
      m_host(host)
{
}

double PaneLayout::availableHeight() const
{
    auto main = m_host.mainView();
    if (!main)
        return 0;
    // The device gives the main view's frame in the window's unturned coordinates, where the
    // height on screen is the frame's width in landscape. Our windows give frames in the
    // turned coordinates, so the height on screen is the frame's height either way.
    return main->frame().size.height;
}

double PaneLayout::restingTopOfPane3(bool pad, bool landscape, double areaHeight)
{
    if (pad && !landscape)
        return 400;
    // The document above keeps a third of the screen for its text, and pane 3's page the
    // rest down to the bars of panes 1 and 2 folded at the bottom. The phone's upright
    // screen shares out less: a few lines of text over a page a little taller.
    double top = pad ? std::round(areaHeight * 0.45) : landscape ? areaHeight / 2 - 4 * kLayoutBarHeight : std::round(areaHeight * 0.385);
    top = std::min(pad ? 400.0 : 220.0, top);
    // Not across the document's own bar: under it, or over the whole document.
    if (top < kLayoutBarHeight)
        top = top >= kLayoutBarHeight / 2 ? kLayoutBarHeight : 0;
    return top;
}

double PaneLayout::areaHeight() const
{
    const auto& root = m_views.browsersRootView;
    return root ? root->bounds().size.height : std::max(0.0, availableHeight() - kLayoutBarHeight);
}

double PaneLayout::restingTop() const
{
    return restingTopOfPane3(m_device.isPad(), m_device.isLandscape(), areaHeight());
}

double PaneLayout::arrangementTop() const
{
    // The document lies under the panes; it shows above pane 3's resting top edge, which
    // an arrangement leaves free while the document is open on the screen.
    const auto document = m_host.documentWindow();
    const auto& root = m_views.browsersRootView;
    if (!document || !root || document->isHidden() || m_host.isDocumentFullScreen())
        return 0;
    const double documentBottom = document->convertRectToView(document->bounds(), root.get()).maxY();
    return std::clamp(documentBottom, 0.0, restingTop());
}

bool PaneLayout::atTabletSize() const
{
    auto main = m_host.mainView();
    const double device = m_device.isLandscape() ? 1024 : 768;
    return m_device.isPad() && (!main || main->bounds().size.width < device + 0.5);
}

// The screen's width: the device's, or more in a wide window.
double PaneLayout::screenWidth(bool landscape) const
{
    const double device = landscape ? 1024 : 768;
    auto main = m_host.mainView();
    return main ? std::max(device, main->bounds().size.width) : device;
}

void PaneLayout::bringPaneIntoSight(int number)
{
    PaneState* state = m_panes.pane(number);
    if (!state || !state->views().browserView || !m_views.browsersRootView)
        return;
    if (state->views().browserView->isHidden()) {
        // Opened for the page about to load, not for the New Tab page.
        state->stopLoadingTopPage();
        toggleBrowserView(number);
    }
    const double rootHeight = m_views.browsersRootView->bounds().size.height;
    const double top = sheetTopOf(state->views().browserView);
    // Folded to its bar: at the area's foot, or under the panes stacked in front of it.
    const bool folded = !state->views().webView || state->views().webView->isHidden() || rootHeight - top < 3 * kLayoutBarHeight
        || state->views().webView->frame().height() < 2 * kLayoutBarHeight;
    if (!folded)
        return;
    // Unfolded under the room the open document keeps, down to the area's bottom. The
    // panes stack (pane 1 over pane 2 over pane 3): those behind it fold to their bars
    // above it and those in front to their bars at the bottom, so that every open pane's
    // bar stays in sight.
    double target = arrangementTop();
    for (int behind = 3; behind > number; --behind) {
        PaneState& other = *m_panes.pane(behind);
        if (!isSheetOpen(other))
            continue;
        browser::setY(other.views().browserView, target);
        target += kLayoutBarHeight;
    }
    foldPanesInFrontOf(number);
    auto sheet = state->views().browserView;
    auto page = state->views().webView;
    showPaneView(page);
    showPaneView(state->views().barbkg);
    browser::setTouchable(sheet, true);
    Animation::animate(0.5, 0, AnimationOptionCurveEaseInOut, [sheet, page, target, rootHeight] {
        Rect frame = sheet->frame();
        sheet->setFrame(Rect(frame.origin.x, target, frame.size.width, rootHeight - target));
        if (page)
            page->setFrame(Rect(0, kLayoutBarHeight, frame.size.width, std::max(0.0, rootHeight - target - kLayoutBarHeight)));
    });
    fitPages();
    m_host.resizeTextEditor();
}

void PaneLayout::foldPanesInFrontOf(int number)
{
    if (!m_views.browsersRootView)
        return;
    double foldTop = m_views.browsersRootView->bounds().size.height;
    for (int front = 1; front < number; ++front) {
        PaneState& other = *m_panes.pane(front);
        if (!isSheetOpen(other))
            continue;
        foldTop -= kLayoutBarHeight;
        if (sheetTopOf(other.views().browserView) < foldTop)
            browser::setY(other.views().browserView, foldTop);
    }
}

void PaneLayout::bringDocumentIntoSight()
{
    if (m_triViewActive)
        toggleTriView();
    if (m_topsBeforeHalves && !m_triViewActive) {
        const auto now = paneOrigins();
        bool halves = true;
        for (std::size_t i = 0; i < now.size(); ++i)
            halves = halves && std::abs(now[i] - m_halvesTops[i]) < 1;
        if (halves)
            showBrowser3();
    }
    // Pane 3 lies behind panes 2 and 1: each open pane goes no higher than the document's
    // foot, or than the bar of the pane behind it.
    double floor = arrangementTop();
    if (floor <= 0)
        return;
    bool moved = false;
    Animation::beginAnimations();
    Animation::setAnimationDuration(kLayoutSplitDuration);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    for (int number = 3; number >= 1; --number) {
        PaneState& state = *m_panes.pane(number);
        if (!isSheetOpen(state))
            continue;
        if (sheetTopOf(state.views().browserView) < floor - 0.5) {
            browser::setY(state.views().browserView, floor);
            moved = true;
        }
        floor = sheetTopOf(state.views().browserView) + kLayoutBarHeight;
    }
    Animation::commitAnimations();
    if (moved) {
        fitPages();
        m_host.resizeTextEditor();
    }
}

void PaneLayout::toggleBrowserView(int number)
{
    PaneState* state = m_panes.pane(number);
    if (!state || !state->views().browserView)
        return;

    if (state->views().activityInd && state->views().activityInd->isAnimating()) {
        hidePaneView(state->views().webStop);
        hidePaneView(state->views().activityInd);
    }
    if (state->views().selTab)
        state->views().selTab->setAlpha(0);

    if (!state->views().browserView->isHidden())
        closePane(number);
    else
        openPane(number);
}

// The first stage of closing: the bar's controls go, the pane follows after a moment.
void PaneLayout::closePane(int number)
{
    const PaneViews& paneViews = m_panes.pane(number)->views();
    hidePaneView(paneViews.title);
    hidePaneView(paneViews.haloBrowserMenuButton);
    hidePaneView(paneViews.addTabButton);
    hidePaneView(paneViews.closeTabButton);
    hidePaneView(paneViews.minimizeBrowserView);
    hidePaneView(paneViews.toolBar);
    showPaneView(paneViews.maximizeBrowserView);
    std::string argument = std::to_string(number);
    m_host.runAfterDelay(kLayoutCloseDelay, "hideBrowserView", Value(argument), [this, argument] { hideBrowserView(argument); });
    if (number != 3)
        resizeWebViews();
}

void PaneLayout::openPane(int number)
{
    PaneState& state = *m_panes.pane(number);
    PaneState& first = *m_panes.pane(1);
    PaneState& second = *m_panes.pane(2);
    PaneState& third = *m_panes.pane(3);
    if (number != 3) {
        PaneState& other = number == 1 ? second : first;
        double top = isSheetOpen(other) ? sheetTopOf(other.views().browserView)
            : isSheetOpen(third)        ? sheetTopOf(third.views().browserView)
                                        : 0;
        browser::setY(state.views().browserView, top);
    }

    if (number == 1) {
        showPaneView(state.views().webView);
        browser::setTitle(state, "New Tab");
        showPaneView(state.views().title);
        showPaneView(state.views().haloBrowserMenuButton);
        showPaneView(state.views().addTabButton);
        showPaneView(state.views().closeTabButton);
        showPaneView(state.views().browserView);
        showPaneView(state.views().minimizeBrowserView);
        showPaneView(state.views().barbkg);
        showPaneView(state.views().toolBar);
        hidePaneView(state.views().maximizeBrowserView);
        browser::setTouchable(state.views().browserView, true);
    } else if (number == 2) {
        showPaneView(state.views().browserView);
        showPaneView(state.views().webView);
        showPaneView(state.views().barbkg);
        showPaneView(m_views.dragButton2);
        showPaneView(state.views().addTabButton);
        showPaneView(state.views().closeTabButton);
        showPaneView(state.views().title);
        showPaneView(state.views().haloBrowserMenuButton);
        showPaneView(state.views().toolBar);
        showPaneView(state.views().minimizeBrowserView);
        hidePaneView(state.views().maximizeBrowserView);
    } else {
        browser::setY(state.views().browserView, 1024);
        showPaneView(state.views().browserView);
        showPaneView(state.views().title);
        showPaneView(state.views().addTabButton);
        showPaneView(state.views().closeTabButton);
        showPaneView(state.views().haloBrowserMenuButton);
        showPaneView(state.views().toolBar);
        showPaneView(state.views().minimizeBrowserView);
        hidePaneView(state.views().maximizeBrowserView);
        auto sheet = state.views().browserView;
        double top = restingTop();
        Animation::animate(0.5, 0, AnimationOptionCurveEaseInOut, [sheet, top] { browser::setY(sheet, top); });
        showPaneView(state.views().webView);
        showPaneView(state.views().barbkg);
    }

    if (number != 3)
        m_host.showSelectedTab(number);
    m_host.resizeTextEditor();
    if (number != 3 && state.isLoadingTopPage())
        m_host.insertHTMLTopVisits(number);
    resizeWebViews();
    fitPages();
}

void PaneLayout::hideBrowserView(const std::string& argument)
{
    PaneState& first = *m_panes.pane(1);
    PaneState& second = *m_panes.pane(2);
    PaneState& third = *m_panes.pane(3);
    if (argument == "1") {
        hidePaneView(first.views().browserView);
        m_host.loadBlankPage(1);
        browser::setY(first.views().browserView, 0);
        if (isSheetOpen(second))
            m_host.showSelectedTab(2);
        else if (isSheetOpen(third))
            m_host.showSelectedTab(3);
    } else if (argument == "2") {
        hidePaneView(second.views().browserView);
        m_host.loadBlankPage(2);
        if (isSheetOpen(first))
            browser::setY(second.views().browserView, sheetTopOf(first.views().browserView));
        if (isSheetOpen(third)) {
            browser::setY(second.views().browserView, sheetTopOf(third.views().browserView));
            showPaneView(third.views().webView);
            showPaneView(third.views().barbkg);
        }
        if (isSheetOpen(first))
            m_host.showSelectedTab(1);
        else if (isSheetOpen(third))
            m_host.showSelectedTab(3);
    } else if (argument == "3") {
        hidePaneView(third.views().browserView);
        m_host.loadBlankPage(3);
    }

    if (!isSheetOpen(first) && !isSheetOpen(second) && !isSheetOpen(third)) {
        for (int n = 1; n <= 3; ++n) {
            if (m_panes.pane(n)->views().selTab)
                m_panes.pane(n)->views().selTab->setAlpha(0);
            hidePaneView(m_panes.pane(n)->views().addTabButton);
        }
    }
    fitPages();
    m_host.resizeTextEditor();
}

void PaneLayout::toggleTriView()
{
    m_triViewActive = !m_triViewActive;
    announceForAccessibility(m_triViewActive ? "Three panes: 3 and 2 side by side, 1 under them" : "Panes one above the other");
    const PaneViews& second = m_panes.pane(2)->views();
    const PaneViews& third = m_panes.pane(3)->views();
    showPaneView(second.title);
    showPaneView(third.title);
    if (!m_webViewsInSheets) {
        if (second.browserView && second.webView)
            second.browserView->addSubview(second.webView);
        if (third.browserView && third.webView)
            third.browserView->addSubview(third.webView);
        m_webViewsInSheets = true;
    }
    const bool landscape = m_device.isLandscape();
    if (m_triViewActive)
        startTriView(landscape);
    else
        endTriView(landscape);
    showArrangement();
}

void PaneLayout::showArrangement()
{
    if (m_views.triViewButton)
        m_views.triViewButton->setSelected(m_triViewActive);
    if (m_views.halvesButton)
        m_views.halvesButton->setSelected(m_topsBeforeHalves.has_value());
}

// Tri-view on: the panes' frames are kept for its end, then set to the three-pane frames.
void PaneLayout::startTriView(bool landscape)
{
    const PaneViews& first = m_panes.pane(1)->views();
    const PaneViews& second = m_panes.pane(2)->views();
    const PaneViews& third = m_panes.pane(3)->views();
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *m_panes.pane(n);
        hidePaneView(state.views().URLSearchToolBar);
        state.setPreviousBrowserFrame(state.views().browserView ? state.views().browserView->frame() : Rect());
    }
    hidePaneView(first.dragBrowser);
    hidePaneView(second.dragBrowser);
    hidePaneView(m_views.webViewBkg1);
    hidePaneView(m_views.webViewBkg2);
    showPaneView(third.titleBkgTriView);
    showPaneView(second.titleBkgTriView);

    // Every open pane shows its page side by side, a folded one's too: its sheet would
    // show an empty space under its bar. The way back folds them again.
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *m_panes.pane(n);
        const bool hidden = state.views().webView && state.views().webView->isHidden();
        m_pagesFoldedBeforeTriView[static_cast<std::size_t>(n - 1)] = hidden;
        if (hidden && isSheetOpen(state))
            showPaneView(state.views().webView);
    }
    if (atTabletSize())
        setTabletTriViewFrames(landscape);
    else
        setWideTriViewFrames(landscape);
    m_triViewShape = triViewShape();
    fitPages();
}

std::pair<double, double> PaneLayout::triViewShape() const
{
    return { screenWidth(m_device.isLandscape()), areaHeight() };
}

void PaneLayout::refitTriView()
{
    if (!m_triViewActive || triViewShape() == m_triViewShape)
        return;
    const bool landscape = m_device.isLandscape();
    if (atTabletSize()) {
        setTabletTriViewFrames(landscape);
    } else {
        // The tablet's strip colour goes with its frames.
        if (const auto& root = m_views.browsersRootView; root && m_rootColourBeforeTriView)
            root->setBackgroundColor(*m_rootColourBeforeTriView);
        m_rootColourBeforeTriView.reset();
        setWideTriViewFrames(landscape);
    }
    m_triViewShape = triViewShape();
    fitPages();
}

// The tablet's own frames: panes 3 and 2 side by side under a strip, pane 1 under them.
// The panes' area keeps its height: taller than the screen, it would carry the stacked
// pages below the window's edge once the arrangement ends.
void PaneLayout::setTabletTriViewFrames(bool landscape)
{
    const PaneViews& first = m_panes.pane(1)->views();
    PaneState& second = *m_panes.pane(2);
    PaneState& third = *m_panes.pane(3);
    auto setFrame = [](const std::shared_ptr<View>& view, Rect frame) {
        if (view)
            view->setFrame(frame);
    };
    // The strip above the panes and the gap between them take the bars' colour, instead
    // of showing slivers of the document under them.
    if (const auto& root = m_views.browsersRootView; root && second.views().barbkg) {
        if (!m_rootColourBeforeTriView)
            m_rootColourBeforeTriView = root->backgroundColor();
        root->setBackgroundColor(second.views().barbkg->backgroundColor().value_or(Color::white()));
    }
    Animation::animate(kLayoutTriViewDuration, [&] {
        setFrame(third.views().browserView, landscape ? Rect(0, 22, 506, 424) : Rect(0, 22, 380, 524));
        setFrame(second.views().browserView, landscape ? Rect(517, 22, 506, 424) : Rect(388, 22, 380, 524));
        setFrame(first.browserView, landscape ? Rect(0, 450, 1024, 251) : Rect(0, 551, 768, 407));
        if (first.webView) {
            Rect frame = first.webView->frame();
            frame.origin.y = 44;
            frame.size.height = landscape ? 207 : 363;
            first.webView->setFrame(frame);
        }
        for (PaneState* state : { &second, &third }) {
            if (!state->views().webView || !state->views().browserView)
                continue;
            const double x = landscape ? 0 : state->views().webView->frame().origin.x;
            const double y = state->views().browserView->frame().origin.y + 22;
            state->views().webView->setFrame(landscape ? Rect(x, y, 506, 380) : Rect(x, y, 380, 480));
        }
    });
    // The addresses stay on the bars between their buttons; the titles rise into the strip
    // above the panes, on their backgrounds, at the arrangement's places.
    auto placeTitle = [this](PaneState& state, double x, double width) {
        placeNarrowPaneTitle(state);
        if (state.views().title) {
            const double height = state.views().title->frame().size.height;
            state.views().title->setFrame(Rect(x, -height, width, height));
        }
        if (state.views().titleBkgTriView && state.views().title)
            state.views().titleBkgTriView->setFrame(state.views().title->frame().insetBy(-4, 0));
    };
    for (PaneState* state : { &second, &third })
        placeTitle(*state, landscape ? 50 : 20, landscape ? 380 : 360);
    if (!landscape && first.title) {
        Rect frame = first.title->frame();
        first.title->setFrame(Rect(244, frame.origin.y, 280, frame.size.height));
    }
}

// A wider window: panes 3 and 2 meet in the middle and reach the top, their titles on
// their bars, so no strip or gap is left where the document would show through; the
// frames are stretched to the area's height and spread across the width.
void PaneLayout::setWideTriViewFrames(bool landscape)
{
    const PaneViews& first = m_panes.pane(1)->views();
    PaneState& second = *m_panes.pane(2);
    PaneState& third = *m_panes.pane(3);
    const double bottom = landscape ? 701 : 958;
    const double scale = std::max(0.5, areaHeight() / bottom);
    const double across = screenWidth(landscape) / (landscape ? 1024.0 : 768.0);
    auto stretched = [scale, across](Rect frame) {
        return Rect(frame.origin.x * across, frame.origin.y * scale, frame.size.width * across, frame.size.height * scale);
    };
    auto setFrame = [&stretched](const std::shared_ptr<View>& view, Rect frame) {
        if (view)
            view->setFrame(stretched(frame));
    };
    Animation::animate(kLayoutTriViewDuration, [&] {
        const double half = landscape ? 512 : 384;
        setFrame(third.views().browserView, landscape ? Rect(0, 0, half, 450) : Rect(0, 0, half, 551));
        setFrame(second.views().browserView, landscape ? Rect(half, 0, half, 450) : Rect(half, 0, half, 551));
        setFrame(first.browserView, landscape ? Rect(0, 450, 1024, 251) : Rect(0, 551, 768, 407));
        if (first.webView) {
            Rect frame = first.webView->frame();
            frame.origin.y = 44;
            frame.size.height = (landscape ? 207 : 363) * scale;
            first.webView->setFrame(frame);
        }
        for (PaneState* state : { &second, &third }) {
            if (state->views().webView)
                state->views().webView->setFrame(Rect(0, 44, half * across, (landscape ? 380 : 480) * scale));
        }
    });
    // The narrow panes' titles and addresses stay on their bars, between its buttons: a
    // title above its pane would float over what lies behind.
    for (PaneState* state : { &second, &third })
        placeNarrowPaneTitle(*state);
    if (!landscape && first.title) {
        Rect frame = first.title->frame();
        first.title->setFrame(Rect(244 * across, frame.origin.y, 280 * across, frame.size.height));
    }
}

void PaneLayout::placeNarrowPaneTitle(PaneState& state)
{
    if (!state.views().toolBar || !state.views().browserView)
        return;
    const double width = state.views().browserView->frame().size.width;
    double left = 0, right = width;
    for (const auto& view : state.views().toolBar->subviews()) {
        if (!dynamic_cast<Button*>(view.get()) || view->isHidden())
            continue;
        const Rect frame = view->frame();
        if (frame.midX() < width / 2)
            left = std::max(left, frame.maxX());
        else
            right = std::min(right, frame.minX());
    }
    // The search mark and the download mark keep to the right end, before its buttons: the
    // title and the address take the room left of them.
    double marks = right - 4;
    for (const auto& mark : { std::static_pointer_cast<View>(state.views().logoGoogle), state.views().download }) {
        if (!mark)
            continue;
        Rect frame = mark->frame();
        marks -= frame.width();
        frame.origin.x = marks;
        mark->setFrame(frame);
        marks -= 4;
    }
    const double x = left + 4, room = std::max(0.0, std::min(right - 4, marks) - left - 4);
    if (state.views().title) {
        Rect frame = state.views().title->frame();
        state.views().title->setFrame(Rect(x, 1, room, frame.size.height));
    }
    placeNarrowPaneAddress(state, x, room);
    if (state.views().titleBkgTriView) {
        Rect frame = state.views().titleBkgTriView->frame();
        state.views().titleBkgTriView->setFrame(Rect(std::max(0.0, x - 4), frame.origin.y, std::min(room + 8, width), frame.size.height));
    }
}

// Tri-view off: the panes get the frames they had before it, then the full width.
void PaneLayout::endTriView(bool landscape)
{
    const PaneViews& first = m_panes.pane(1)->views();
    PaneState& second = *m_panes.pane(2);
    PaneState& third = *m_panes.pane(3);
    showPaneView(first.dragBrowser);
    showPaneView(second.views().dragBrowser);
    showPaneView(m_views.webViewBkg1);
    showPaneView(m_views.webViewBkg2);
    hidePaneView(third.views().titleBkgTriView);
    hidePaneView(second.views().titleBkgTriView);
    if (m_views.browsersRootView) {
        m_views.browsersRootView->setAutoresizesSubviews(true);
        if (m_rootColourBeforeTriView)
            m_views.browsersRootView->setBackgroundColor(*m_rootColourBeforeTriView);
    }
    m_rootColourBeforeTriView.reset();
    Animation::animate(kLayoutTriViewDuration, [&] {
        for (int n = 1; n <= 3; ++n) {
            if (m_panes.pane(n)->views().browserView)
                m_panes.pane(n)->views().browserView->setFrame(m_panes.pane(n)->previousBrowserFrame());
        }
    });
    for (int n = 1; n <= 3; ++n) {
        if (std::exchange(m_pagesFoldedBeforeTriView[static_cast<std::size_t>(n - 1)], false))
            hidePaneView(m_panes.pane(n)->views().webView);
    }
    const double width = screenWidth(landscape);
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
    Animation::animate(kLayoutTriViewDuration, [&] {
        widen(m_views.browsersRootView, std::nullopt, std::nullopt);
        // Pane 3 goes back where it was, under the document it left in sight.
        widen(third.views().browserView, std::nullopt, third.previousBrowserFrame().origin.y);
        widen(second.views().browserView, 0.0, std::nullopt);
        widen(first.browserView, std::nullopt, std::nullopt);
        widen(second.views().webView, 0.0, std::nullopt);
        widen(third.views().webView, std::nullopt, std::nullopt);
    });
    for (int n = 1; n <= 3; ++n) {
        auto& title = m_panes.pane(n)->views().title;
        if (!title)
            continue;
        // In the middle of the bar, as wide as the device's.
        const double height = title->frame().size.height;
        const double titleWidth = landscape ? 350 : 280;
        const double x = std::round((width - titleWidth) / 2);
        title->setFrame(Rect(x, 0, titleWidth, height));
        if (n >= 2)
            placeNarrowPaneAddress(*m_panes.pane(n), x, titleWidth);
    }
    for (PaneState* state : { &second, &third }) {
        if (state->views().titleBkgTriView && state->views().title) {
            const Rect title = state->views().title->frame();
            state->views().titleBkgTriView->setFrame(Rect(title.minX() - 6, 0, title.width() + 12, kLayoutBarHeight));
        }
    }
    fitPages();
    // The document, sized to the three panes while the screen changed under them, ends
    // where pane 3 is back.
    m_host.resizeTextEditor();
}

void PaneLayout::contextToolBarAnimation()
{
    PaneState& first = *m_panes.pane(1);
    PaneState& second = *m_panes.pane(2);
    PaneState& third = *m_panes.pane(3);
    const int current = m_panes.currentPane();
    const double H = availableHeight();

    if (current == 1 && !isSheetOpen(second))
        toggleBrowserView(2);
    if ((current == 2 || current == 3) && !isSheetOpen(second))
        toggleBrowserView(2);
    if ((current == 2 || current == 3) && !isSheetOpen(third))
        toggleBrowserView(3);

    Animation::beginAnimations();
    Animation::setAnimationDuration(kLayoutSplitDuration);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    if (current == 1) {
        browser::setY(first.views().browserView, (H - kLayoutBarHeight) * 0.5);
        browser::setY(second.views().browserView, 0);
        browser::setY(third.views().browserView, 0);
        showPaneView(first.views().webView);
        showPaneView(first.views().barbkg);
        browser::setTouchable(first.views().browserView, true);
        showPaneView(second.views().webView);
        showPaneView(second.views().barbkg);
        showPaneView(m_views.dragButton2);
    } else if (current == 2 || current == 3) {
        browser::setY(first.views().browserView, H - 2 * kLayoutBarHeight);
        // Pane 3 rests below the open document, as in the three-pane arrangement, so a
        // page opened there (a share page) leaves the document in reach.
        const bool editing = m_host.isDocumentEditing();
        double thirdTop = editing ? 0 : arrangementTop();
        double secondTop = thirdTop > 0 ? thirdTop + (H - kLayoutBarHeight - thirdTop) * 0.5 : (H - kLayoutBarHeight) * 0.5;
        if (current == 3) {
            if (editing) {
                secondTop = H - 2 * kLayoutBarHeight;
                thirdTop = (H - kLayoutBarHeight) * 0.5;
            } else if (m_device.isLandscape() && thirdTop == 0) {
                secondTop = (H - 2 * kLayoutBarHeight) * 0.5;
            }
        }
        browser::setY(second.views().browserView, secondTop);
        browser::setY(third.views().browserView, thirdTop);
        showPaneView(second.views().webView);
        showPaneView(second.views().barbkg);
        showPaneView(m_views.dragButton2);
        browser::setTouchable(second.views().browserView, true);
        showPaneView(third.views().webView);
        showPaneView(third.views().barbkg);
        if (isSheetOpen(first))
            showPaneView(first.views().barbkg);
    }
    Animation::commitAnimations();
    fitPages();

    m_host.runAfterDelay(kLayoutResizeAfterSplit, "resizeWebViews", Value(), [this] { resizeWebViews(); });
}

void PaneLayout::showBrowser3()
{
    // Pressed again while the panes lie in halves: they go back where they were.
    if (m_topsBeforeHalves) {
        const auto now = paneOrigins();
        bool unchanged = true;
        for (std::size_t i = 0; i < now.size(); ++i)
            unchanged = unchanged && std::abs(now[i] - m_halvesTops[i]) < 1;
        const auto before = *m_topsBeforeHalves;
        m_topsBeforeHalves.reset();
        if (unchanged && !m_triViewActive) {
            Animation::beginAnimations();
            Animation::setAnimationDuration(kLayoutSplitDuration);
            Animation::setAnimationCurve(AnimationCurve::EaseInOut);
            setPaneOrigins(before);
            Animation::commitAnimations();
            fitPages();
            m_host.resizeTextEditor();
            showArrangement();
            announceForAccessibility("Panes back where they were");
            return;
        }
    }
    // From the three panes, the panes first take their full width again.
    if (m_triViewActive)
        toggleTriView();
    const std::array<double, 3> before = paneOrigins();
    // Our panes' area begins under the main tool bar: its bottom is pane 1's bar's.
    const double bottom = areaHeight();
    double firstTop = bottom - kLayoutBarHeight;
    double secondTop = firstTop * 0.5;
    if (m_host.isDocumentEditing())
        secondTop = bottom - 2 * kLayoutBarHeight;
    if (atTabletSize()) {
        // The tablet's own halves: panes 3 and 2 share the whole area and pane 1 goes
        // below its edge.
        const double H = availableHeight();
        const bool landscape = m_device.isLandscape();
        firstTop = landscape ? 704 : H - kLayoutBarHeight;
        secondTop = m_host.isDocumentEditing() ? (landscape ? 660 : H - 2 * kLayoutBarHeight) : (H - kLayoutBarHeight) * 0.5;
    }
    Animation::beginAnimations();
    Animation::setAnimationDuration(kLayoutSplitDuration);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    browser::setY(m_panes.pane(3)->views().browserView, 0);
    browser::setY(m_panes.pane(2)->views().browserView, secondTop);
    browser::setY(m_panes.pane(1)->views().browserView, firstTop);
    Animation::commitAnimations();
    // Pane 2's half shows its page, folded until now.
    for (int n : { 3, 2 }) {
        if (PaneState& state = *m_panes.pane(n); isSheetOpen(state)) {
            showPaneView(state.views().webView);
            showPaneView(state.views().barbkg);
        }
    }
    fitPages();
    m_host.resizeTextEditor();
    m_halvesTops = paneOrigins();
    m_topsBeforeHalves = before;
    showArrangement();
    announceForAccessibility("Half and half: pane 3 above pane 2");
}

void PaneLayout::showBrowsers()
{
    for (int n = 1; n <= 3; ++n)
        showPaneView(m_panes.pane(n)->views().webView);
}

void PaneLayout::dragBrowsersView(Point point)
{
    if (m_host.isHaloMenuVisible())
        return;
    Animation::setAnimationsEnabled(false);
    if (m_panes.currentPane() == 3) {
        const PaneViews& third = m_panes.pane(3)->views();
        const double y = std::max(point.y, kLayoutBarHeight);
        const bool landscape = m_device.isLandscape();
        showPaneView(third.webView);
        browser::setY(third.browserView, y > kLayoutBarHeight ? y - kLayoutBarHeight : 0);
        if (!m_device.isPad()) {
            if (!landscape && y + kLayoutBarHeight >= 480)
                browser::setY(third.browserView, 416);
            else if (landscape && y + kLayoutBarHeight >= 320)
                browser::setY(third.browserView, 256);
        }
        if (m_device.isPad() && m_host.mainView()) {
            const double limit = availableHeight();
            if (y + kLayoutBarHeight >= limit)
                browser::setY(third.browserView, limit - kLayoutBarHeight);
        }
        fitPages();
        // The document's text ends above the pane's new edge.
        m_host.resizeTextEditor();
    }
    Animation::setAnimationsEnabled(true);
}

void PaneLayout::announcePaneSize()
{
    const PaneState& third = *m_panes.pane(3);
    const double area = areaHeight();
    if (m_panes.currentPane() != 3 || !isSheetOpen(third) || area <= 0)
        return;
    const double share = std::clamp((area - sheetTopOf(third.views().browserView)) / area, 0.0, 1.0);
    announceForAccessibility(format("Pane 3 takes %d%% of the height", int(std::lround(share * 100))));
}

void PaneLayout::resizeWebViews()
{
    if (m_host.isDocumentFullScreen())
        return;
    refitTriView();
    if (m_host.isDocumentEditing()) {
        fitPages();
        return;
    }
    PaneState& third = *m_panes.pane(3);
    if (!third.views().webView)
        return;
    Rect frame = third.views().webView->frame();
    const double top = sheetTopOf(third.views().browserView);
    if (m_device.isPad() || !m_host.isTypingInField()) {
        frame.size.height = availableHeight() - kLayoutBarHeight - top;
        third.views().webView->setFrame(frame);
        fitPages();
        return;
    }
    auto main = m_host.mainView();
    if (!main || !isSheetOpen(third))
        return;
    const Rect mainFrame = main->frame();
    if (!(top > mainFrame.size.height - 260))
        return;
    frame.origin.y = kLayoutBarHeight;
    // The frame is in turned coordinates (see availableHeight).
    frame.size.height = mainFrame.size.height - (m_device.isLandscape() ? 494 : 406) - top;
    third.views().webView->setFrame(frame);
}

void PaneLayout::fitPages()
{
    const double bottom = areaHeight();
    if (bottom <= 0)
        return;
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *m_panes.pane(n);
        if (!isSheetOpen(state))
            continue;
        Rect sheet = state.views().browserView->frame();
        // A stacked sheet reaches the area's bottom, wherever its top edge went.
        if (!m_triViewActive && sheet.minY() < bottom) {
            sheet.size.height = bottom - sheet.minY();
            state.views().browserView->setFrame(sheet);
        }
        // The panes above this one (pane 1 lies over pane 2, which lies over pane 3) cover
        // its sheet from their top edges down.
        double end = std::min(bottom, sheet.maxY());
        for (int above = 1; above < n; ++above) {
            PaneState& other = *m_panes.pane(above);
            if (!isSheetOpen(other))
                continue;
            const Rect cover = other.views().browserView->frame();
            const bool across = cover.minX() < sheet.maxX() - 1 && cover.maxX() > sheet.minX() + 1;
            if (across && cover.minY() > sheet.minY())
                end = std::min(end, cover.minY());
        }
        if (!state.views().webView)
            continue;
        Rect page = state.views().webView->frame();
        page.size.height = std::max(0.0, end - sheet.minY() - page.minY());
        state.views().webView->setFrame(page);
    }
}

std::array<double, 3> PaneLayout::paneOrigins()
{
    std::array<double, 3> origins {};
    for (int n = 1; n <= 3; ++n) {
        if (auto& view = m_panes.pane(n)->views().browserView)
            origins[static_cast<std::size_t>(n - 1)] = view->frame().origin.y;
    }
    return origins;
}

void PaneLayout::setPaneOrigins(const std::array<double, 3>& origins)
{
    for (int n = 1; n <= 3; ++n) {
        if (auto& view = m_panes.pane(n)->views().browserView) {
            Rect frame = view->frame();
            frame.origin.y = origins[static_cast<std::size_t>(n - 1)];
            view->setFrame(frame);
        }
    }
}

void PaneLayout::layOutPanesForCapture(int number)
{
    if (number < 1 || number > 3)
        return;
    const double height = availableHeight();
    std::array<double, 3> origins {};
    // Pane 1 sits lowest, pane 2 one bar above it.
    for (int n = 1; n < number; ++n)
        origins[static_cast<std::size_t>(n - 1)] = height - kLayoutBarHeight * n;
    setPaneOrigins(origins);
    resizeWebViews();
}

void PaneLayout::registerActions(ActionRegistry& registry)
{
    registry.add("toggleTriView", m_lifetime, [this] { toggleTriView(); });
    registry.add("showBrowser3", m_lifetime, [this] { showBrowser3(); });
    registry.add("toggleBrowserView1", m_lifetime, [this] { toggleBrowserView1(); });
    registry.add("toggleBrowserView2", m_lifetime, [this] { toggleBrowserView2(); });
    registry.add("toggleBrowserView3", m_lifetime, [this] { toggleBrowserView3(); });
}
