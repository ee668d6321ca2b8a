#include "mainscreen/ScreenWindow.h"

#include "browser/PaneLayout.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace platform;

namespace {

// Where a hidden search or URL toolbar waits below the screen; rotation leaves it there.
constexpr double kParkedToolbarY = 1005;
constexpr double kPaneBarHeight = 44;

void moveViewTo(const std::shared_ptr<View>& view, std::optional<double> x, std::optional<double> y)
{
    if (!view)
        return;
    Rect frame = view->frame();
    if (x)
        frame.origin.x = *x;
    if (y)
        frame.origin.y = *y;
    view->setFrame(frame);
}

void setViewWidth(const std::shared_ptr<View>& view, double width)
{
    if (!view)
        return;
    Rect frame = view->frame();
    frame.size.width = width;
    view->setFrame(frame);
}

// The phone's screen width for the orientation it turns to: the device's, or a wide
// window's (the screen reports its bounds upright).
double phoneWidth(bool landscape)
{
    const Rect upright = Screen::main().bounds();
    return landscape ? std::max(480.0, upright.height()) : std::max(320.0, upright.width());
}

void moveUnlessParked(const std::shared_ptr<View>& toolbar, double y)
{
    if (toolbar && toolbar->frame().origin.y != kParkedToolbarY)
        moveViewTo(toolbar, std::nullopt, y);
}

// Whether `view` is `ancestor` or lies inside it.
bool liesInside(const View* view, const std::shared_ptr<View>& ancestor)
{
    if (!ancestor)
        return false;
    for (const View* v = view; v; v = v->superview().get()) {
        if (v == ancestor.get())
            return true;
    }
    return false;
}

}

ScreenWindow::ScreenWindow(ScreenWindowRoles roles, std::shared_ptr<void> rolePlayer) : m_rolePlayer(std::move(rolePlayer)), m_roles(roles)
{
}

void ScreenWindow::startIn(InterfaceOrientation orientation)
{
    m_landscape = platform::isLandscape(orientation);
    m_landscapeLeft = orientation == InterfaceOrientation::LandscapeLeft;
    m_upsideDown = orientation == InterfaceOrientation::PortraitUpsideDown;
    m_portraitUpsideDownSeen = m_upsideDown;
}

// ---- Rotation ----

bool ScreenWindow::shouldAutorotateTo(InterfaceOrientation orientation)
{
    const bool pad = m_roles.device.windowIsPad();
    const auto turned = m_roles.turn.windowTurnedViews();
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& sheet = turned.paneSheets[i];
        double fromBottom = 0;
        if (pad && sheet && !sheet->isHidden() && sheet->superview())
            fromBottom = sheet->superview()->bounds().size.height - sheet->frame().origin.y;
        m_bottomStripsBeforeTurn[i] = fromBottom > 0 && fromBottom <= 2 * kPaneBarHeight ? fromBottom : 0;
    }
    m_roles.turn.windowPrepareForTurn();

    const auto& pane3 = turned.paneSheets[2];
    // Pane 3 left at its resting place under the document rests at the turned screen's.
    m_pane3RestingBeforeTurn = pane3 && !pane3->isHidden() && turned.browsersRoot
        && std::abs(pane3->frame().origin.y - PaneLayout::restingTopOfPane3(pad, m_landscape, turned.browsersRoot->bounds().size.height))
            < 1;
    if (platform::isLandscape(orientation)) {
        m_landscapeLeft = orientation == InterfaceOrientation::LandscapeLeft;
        m_upsideDown = false;
        if (pad) {
            if (pane3 && pane3->frame().origin.y > 680)
                moveViewTo(pane3, std::nullopt, 600);
        } else {
            m_roles.turn.windowClosePopoverAndCurtain();
            if (turned.documentScreen) {
                moveViewTo(turned.documentScreen, std::nullopt, -94);
                setViewWidth(turned.documentScreen, phoneWidth(true));
            }
            setViewWidth(turned.browsersRoot, phoneWidth(true));
            moveViewTo(m_views.hideKeyboardButton, 415, 3);
            setViewWidth(pane3, phoneWidth(true));
            if (pane3 && pane3->frame().origin.y > 212)
                moveViewTo(pane3, std::nullopt, 212);
        }
        m_portraitUpsideDownSeen = false;
        m_landscape = true;
        m_roles.turn.windowTurnHaloMenu(true);
        if (pad) {
            moveUnlessParked(turned.searchToolbar, 354);
            moveUnlessParked(turned.URLToolbar, 354);
        }
    } else {
        m_upsideDown = orientation == InterfaceOrientation::PortraitUpsideDown;
        m_landscapeLeft = false;
        if (!pad) {
            moveViewTo(m_views.hideKeyboardButton, 125, 3);
            if (turned.documentScreen) {
                moveViewTo(turned.documentScreen, std::nullopt, 0);
                setViewWidth(turned.documentScreen, phoneWidth(false));
            }
            setViewWidth(pane3, phoneWidth(false));
        }
        m_landscape = false;
        // Upright portrait leaves the flag as it was; only upside down sets it.
        if (orientation == InterfaceOrientation::PortraitUpsideDown)
            m_portraitUpsideDownSeen = true;
        m_roles.turn.windowTurnHaloMenu(false);
        moveUnlessParked(turned.searchToolbar, 696);
        moveUnlessParked(turned.URLToolbar, 696);
        if (!pad && pane3 && pane3->frame().origin.y > 212)
            moveViewTo(pane3, std::nullopt, 256);
    }

    m_roles.avatar.windowRecentreAvatar();
    m_roles.document.windowResizeTextEditor();
    m_roles.panes.windowResizeWebViews();
    return true;
}

// The folded panes 1 and 2 are strips stacked at the bottom. Turning the screen resizes
// their sheets but keeps their tops, which in landscape lie below the screen; they are put
// back at the same distance from the new bottom once the screen has turned.
void ScreenWindow::fitPhoneViewsToScreenWidth(const ScreenWindowTurn::TurnedViews& turned)
{
    auto mainView = m_roles.device.windowMainView();
    if (m_roles.device.windowIsPad() || !mainView)
        return;
    const double width = mainView->bounds().size.width;
    setViewWidth(turned.browsersRoot, width);
    setViewWidth(turned.documentScreen, width);
    // Pane 3, moved up for the short screen, reaches down to the bottom again: the
    // turn shrank it with the screen, below the height of its own bar.
    if (const auto& sheet = turned.paneSheets[2]; sheet && sheet->superview()) {
        Rect frame = sheet->frame();
        frame.size.width = width;
        frame.size.height = std::max(frame.size.height, sheet->superview()->bounds().size.height - frame.origin.y);
        sheet->setFrame(frame);
    }
}

void ScreenWindow::screenResized()
{
    fitPhoneViewsToScreenWidth(m_roles.turn.windowTurnedViews());
    m_roles.avatar.windowRecentreAvatar();
    // The full-screen editor stays full screen, laid out by its own sizing; the panes'
    // layout is the one under it.
    if (m_roles.document.windowIsEditorFullScreen())
        return;
    m_roles.document.windowResizeTextEditor();
    m_roles.panes.windowResizeWebViews();
}

void ScreenWindow::didRotate()
{
    const auto turned = m_roles.turn.windowTurnedViews();
    // The phone's turn gave its views the turned screen's width before the main view
    // turned, and the main view's turn widened them again: they take the screen's width.
    fitPhoneViewsToScreenWidth(turned);
    for (std::size_t i = 0; i < 2; ++i) {
        const double fromBottom = std::exchange(m_bottomStripsBeforeTurn[i], 0.0);
        const auto& sheet = turned.paneSheets[i];
        if (fromBottom <= 0 || !sheet || !sheet->superview())
            continue;
        Rect frame = sheet->frame();
        frame.origin.y = sheet->superview()->bounds().size.height - fromBottom;
        frame.size.height = fromBottom;
        sheet->setFrame(frame);
    }
    if (std::exchange(m_pane3RestingBeforeTurn, false) && turned.paneSheets[2] && turned.browsersRoot) {
        const auto& sheet = turned.paneSheets[2];
        const double area = turned.browsersRoot->bounds().size.height;
        Rect frame = sheet->frame();
        frame.origin.y = PaneLayout::restingTopOfPane3(m_roles.device.windowIsPad(), m_landscape, area);
        frame.size.height = std::max(0.0, area - frame.origin.y);
        sheet->setFrame(frame);
        m_roles.document.windowResizeTextEditor();
        m_roles.panes.windowResizeWebViews();
    }
}

// ---- The on-screen keyboard ----

void ScreenWindow::observeKeyboard()
{
    auto& center = NotificationCenter::defaultCenter();
    // The tokens end the observations with the window, so `this` outlives every call.
    m_keyboardObservers = {
        center.addObserver(kKeyboardWillShowNotification, [this](const Notification&) { keyboardWillShow(); }),
        center.addObserver(kKeyboardWillHideNotification, [this](const Notification&) { keyboardWillHide(); }),
    };
}

void ScreenWindow::keyboardWillShow()
{
    m_softKeyboard = true;
    if (m_roles.keyboard.windowIsEditingMail())
        return;
    auto textView = m_roles.document.windowDocumentTextView();
    if (!textView || !textView->isFirstResponder())
        return;
    m_roles.keyboard.windowSetTypingInField(true);
    if (m_keepLayout)
        return;
    m_roles.keyboard.windowHideLauncherIfVisible();
    // A handheld device's keyboard takes the screen's lower part: the key buttons stand on
    // it. A desktop's takes nothing: they stand at the end of the text.
    const bool keyboardTakesRoom = KeyboardNotifications::takesScreenRoom();
    if (m_roles.device.windowIsPad() && m_views.scribelKeyboardToolBar) {
        Animation::beginAnimations("scribelKeyboardToolBar");
        Animation::setAnimationDuration(0.3);
        placeKeyboardBarUnder(*textView, keyboardTakesRoom ? (m_landscape ? 330 : 673) : textView->frame().maxY());
        Animation::commitAnimations();
    }
    if (m_roles.document.windowIsEditorFullScreen() && keyboardTakesRoom) {
        Rect frame = textView->frame();
        frame.size.height = m_landscape ? 229 : 571;
        textView->setFrame(frame);
    } else if (m_roles.document.windowIsEditorFullScreen()) {
        m_roles.document.windowResizeTextEditor();
    } else {
        m_roles.panes.windowResizeWebViews();
        m_roles.document.windowResizeTextEditor();
    }
}

void ScreenWindow::giveTypingAsLaidOut(const std::function<void()>& give)
{
    m_keepLayout = true;
    give();
    m_keepLayout = false;
}

// The key buttons belong to the document's window, under the panes: they lie across it at
// their place above the keyboard, or over the end of the text where the window's text ends
// sooner, and so never over a pane's page.
void ScreenWindow::placeKeyboardBarUnder(const TextView& textView, double y)
{
    auto& bar = m_views.scribelKeyboardToolBar;
    auto document = textView.superview();
    if (!document || bar->superview() != document) {
        moveViewTo(bar, std::nullopt, y);
        return;
    }
    const double height = bar->frame().height();
    bar->setFrame(Rect(0, std::min(y, textView.frame().maxY() - height), document->bounds().width(), height));
}

void ScreenWindow::keyboardWillHide()
{
    m_softKeyboard = false;
    m_roles.keyboard.windowSetTypingInField(false);
    if (auto textView = m_roles.document.windowDocumentTextView(); textView && textView->isFirstResponder()) {
        if (m_views.hideKeyboardButton)
            m_views.hideKeyboardButton->setHidden(true);
        m_roles.document.windowResizeTextEditor();
    }
    m_roles.keyboard.windowKeyboardHidden();
    m_roles.panes.windowResizeWebViews();
}

// ---- The main view's touches ----

bool ScreenWindow::isOnPaneBar(const View* touched)
{
    const auto views = m_roles.touches.windowTouchedViews();
    for (std::size_t i = 0; i < 3; ++i) {
        if (liesInside(touched, views.paneToolbars[i]) || liesInside(touched, views.paneBarBackgrounds[i]))
            return true;
    }
    return false;
}

void ScreenWindow::touchesBegan(const TouchSet& touches, const Event& event)
{
    m_panesDragged = false;
    auto mainView = m_roles.device.windowMainView();
    if (touches.empty() || !mainView)
        return;
    const auto& touch = touches.front();
    const View* touched = touch->view().get();
    const auto views = m_roles.touches.windowTouchedViews();
    if (liesInside(touched, views.curtain) && !m_roles.touches.windowCurtainTouched())
        return;

    // The launcher's documents toolbar, the editor's text and the URL toolbar handle their
    // own touches; the document's own toolbar is only noted, double taps on it open the
    // saved documents.
    if (liesInside(touched, views.launcherToolbar) || liesInside(touched, views.documentText) || liesInside(touched, views.URLToolbar)
        || m_roles.touches.windowTouchesTakenElsewhere())
        return;
    const bool onDocumentToolbar = liesInside(touched, views.documentToolbar);

    const Point location = touch->locationInView(mainView.get());
    m_roles.touches.windowNoteTouchDown(location);

    if (m_roles.sketch.windowIsSketching()) {
        m_roles.sketch.windowSketchBegan(m_roles.sketch.windowSketchPoint(*touch, location));
        return;
    }

    platform::log(format("began %i, total %i", static_cast<int>(touches.size()), static_cast<int>(event.allTouches().size())));
    m_roles.touches.windowNoteDocumentToolbarTouched(onDocumentToolbar);
    const bool onAvatar = m_roles.avatar.windowAvatarGrabbed(location);

    switch (touch->tapCount()) {
    case 3:
        m_roles.panes.windowCancelPendingResize(false);
        if (!onDocumentToolbar)
            m_roles.touches.windowDispatchFirstTouch(location);
        break;
    case 2: {
        m_roles.panes.windowCancelPendingResize(false);
        int paneToolbar = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            if (liesInside(touched, views.paneToolbars[i]))
                paneToolbar = static_cast<int>(i) + 1;
        }
        const bool onTitle = liesInside(touched, views.documentTitle);
        if (!onAvatar && !onDocumentToolbar && !onTitle && paneToolbar == 0) {
            m_roles.touches.windowDispatchFirstTouch(location);
            return;
        }
        if (paneToolbar)
            m_roles.panes.windowShowSelectedTab(paneToolbar);
        m_roles.touches.windowTwoTapsSoon();
        break;
    }
    case 1:
        if (onAvatar) {
            m_roles.avatar.windowAvatarTapped();
        } else {
            m_roles.panes.windowCancelPendingResize(false);
            if (!onDocumentToolbar)
                m_roles.touches.windowDispatchFirstTouch(location);
        }
        break;
    default:
        break;
    }
}

void ScreenWindow::touchesMoved(const TouchSet& touches)
{
    auto mainView = m_roles.device.windowMainView();
    if (touches.empty() || !mainView)
        return;
    const auto& touch = touches.front();
    const Point location = touch->locationInView(mainView.get());
    // A finger moving on a pane's bar drags the panes, on the shown avatar it carries the
    // avatar along; anywhere else it draws while the sketch is on.
    if (isOnPaneBar(touch->view().get())) {
        m_roles.panes.windowCancelPendingResize(true);
        m_roles.panes.windowDragPanes(location);
        m_panesDragged = true;
        return;
    }
    if (m_roles.avatar.windowAvatarGrabbed(location)) {
        m_roles.avatar.windowDragAvatar(location);
        return;
    }
    if (m_roles.sketch.windowIsSketching())
        m_roles.sketch.windowSketchMoved(m_roles.sketch.windowSketchPoint(*touch, location));
}

void ScreenWindow::touchesEnded(const TouchSet& touches)
{
    m_roles.avatar.windowReleaseAvatar();
    if (std::exchange(m_panesDragged, false))
        m_roles.panes.windowPanesDragEnded();
    auto mainView = m_roles.device.windowMainView();
    if (touches.empty() || !mainView || !m_roles.sketch.windowIsSketching())
        return;
    const auto& touch = touches.front();
    if (isOnPaneBar(touch->view().get()) || m_roles.avatar.windowAvatarGrabbed(touch->locationInView(mainView.get())))
        return;
    // A touch that never moved leaves a dot.
    m_roles.sketch.windowSketchEnded();
}
