// The main screen's reactions to the device rather than to a command: the rotation handler,
// which accepts every orientation and lays the shell out for it; the keyboard observers,
// which follow the on-screen keyboard and re-lay the editor and the panes; and the main
// view's touch handlers: touch-down closes what the tap curtain covers, remembers where the
// finger went down and turns double taps into twoTaps; moves drag the panes by their bars
// or draw on the sketch, and a lift without a move leaves a dot. Main thread only.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/PVPopoverController.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <utility>

using namespace platform;

namespace {

// Where a hidden search or URL toolbar waits below the screen; rotation leaves it there.
constexpr double kParkedToolbarY = 1005;
constexpr double kPaneBarHeight = 44;
constexpr double kDoubleTapDelay = 0.1;
constexpr const char* kResizeSelector = "resizeWebViews";
constexpr const char* kTwoTapsSelector = "twoTaps";
constexpr const char* kHaloToolbarSelector = "didPressBrowserToolBar";

void moveTo(const std::shared_ptr<View>& view, std::optional<double> x, std::optional<double> y)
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

void setWidth(const std::shared_ptr<View>& view, double width)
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
        moveTo(toolbar, std::nullopt, y);
}

// Whether `view` is `ancestor` or lies inside it.
bool isInside(const View* view, const std::shared_ptr<View>& ancestor)
{
    if (!ancestor)
        return false;
    for (const View* v = view; v; v = v->superview().get()) {
        if (v == ancestor.get())
            return true;
    }
    return false;
}

// Whether the touched view lies on a pane's bar (its toolbar or the bar's background).
bool isOnPaneBar(LumorandeViewController& controller, const View* touched)
{
    for (int n = 1; n <= 3; ++n) {
        if (isInside(touched, controller.pane(n)->toolBar) || isInside(touched, controller.pane(n)->barbkg))
            return true;
    }
    return false;
}

}

// The folded panes 1 and 2 are strips stacked at the bottom. Turning the screen resizes
// their sheets but keeps their tops, which in landscape lie below the screen; they are put
// back at the same distance from the new bottom once the screen has turned.
void LumorandeViewController::didRotateFromInterfaceOrientation(InterfaceOrientation)
{
    // The phone's handler gave its views the turned screen's width before the main view
    // turned, and the main view's turn widened them again: they take the screen's width.
    if (!isPad() && view()) {
        const double width = view()->bounds().size.width;
        setWidth(views.browsersRootView, width);
        setWidth(documentEditor().documentWindow(), width);
        // Pane 3, moved up for the short screen, reaches down to the bottom again: the
        // turn shrank it with the screen, below the height of its own bar.
        if (const auto& sheet = pane(3)->browserView; sheet && sheet->superview()) {
            Rect frame = sheet->frame();
            frame.size.width = width;
            frame.size.height = std::max(frame.size.height, sheet->superview()->bounds().size.height - frame.origin.y);
            sheet->setFrame(frame);
        }
    }
    for (int n = 1; n <= 2; ++n) {
        const double fromBottom = std::exchange(window.bottomStripsBeforeTurn[std::size_t(n - 1)], 0.0);
        const auto& sheet = pane(n)->browserView;
        if (fromBottom <= 0 || !sheet || !sheet->superview())
            continue;
        Rect frame = sheet->frame();
        frame.origin.y = sheet->superview()->bounds().size.height - fromBottom;
        frame.size.height = fromBottom;
        sheet->setFrame(frame);
    }
}

bool LumorandeViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    for (int n = 1; n <= 2; ++n) {
        const auto& sheet = pane(n)->browserView;
        double fromBottom = 0;
        if (isPad() && sheet && !sheet->isHidden() && sheet->superview())
            fromBottom = sheet->superview()->bounds().size.height - sheet->frame().origin.y;
        window.bottomStripsBeforeTurn[std::size_t(n - 1)] = fromBottom > 0 && fromBottom <= 2 * kPaneBarHeight ? fromBottom : 0;
    }
    if (documentEditor().isFullScreen())
        didPressMinimizeEditorScreen();
    if (launcher().isVisible())
        hideLauncher(true);

    if (documentEditor().textView())
        documentEditor().textView()->resignFirstResponder();
    if (views.URLToolBarTextField)
        views.URLToolBarTextField->resignFirstResponder();
    if (browser.URLToolBarGoogleSearchBar)
        browser.URLToolBarGoogleSearchBar->resignFirstResponder();
    if (window.findOnPage)
        window.findOnPage->resignFirstResponder();

    const bool pad = isPad();
    const auto& pane3 = pane(3)->browserView;
    if (isLandscape(orientation)) {
        shell.isOrientationLandscapeLeft = orientation == InterfaceOrientation::LandscapeLeft;
        shell.isOrientationUpDown = false;
        if (pad) {
            if (pane3 && pane3->frame().origin.y > 680)
                moveTo(pane3, std::nullopt, 600);
        } else {
            if (const auto& shown = popovers().shown())
                shown->dismissPopoverAnimated(true);
            hideCortain();
            if (documentEditor().documentWindow()) {
                moveTo(documentEditor().documentWindow(), std::nullopt, -94);
                setWidth(documentEditor().documentWindow(), phoneWidth(true));
            }
            setWidth(views.browsersRootView, phoneWidth(true));
            moveTo(window.hideKeyboardButton, 415, 3);
            setWidth(pane3, phoneWidth(true));
            if (pane3 && pane3->frame().origin.y > 212)
                moveTo(pane3, std::nullopt, 212);
        }
        shell.isOrientationPortraitUpDown = false;
        shell.isOrientationLandscape = true;
        if (halo().menu())
            halo().menu()->orientationDidChange(true);
        if (pad) {
            moveUnlessParked(browser.searchToolBar, 354);
            moveUnlessParked(views.URLToolBar, 354);
        }
    } else {
        shell.isOrientationUpDown = orientation == InterfaceOrientation::PortraitUpsideDown;
        shell.isOrientationLandscapeLeft = false;
        if (!pad) {
            moveTo(window.hideKeyboardButton, 125, 3);
            if (documentEditor().documentWindow()) {
                moveTo(documentEditor().documentWindow(), std::nullopt, 0);
                setWidth(documentEditor().documentWindow(), phoneWidth(false));
            }
            setWidth(pane3, phoneWidth(false));
        }
        shell.isOrientationLandscape = false;
        // Upright portrait leaves the flag as it was; only upside down sets it.
        if (orientation == InterfaceOrientation::PortraitUpsideDown)
            shell.isOrientationPortraitUpDown = true;
        if (halo().menu())
            halo().menu()->orientationDidChange(false);
        moveUnlessParked(browser.searchToolBar, 696);
        moveUnlessParked(views.URLToolBar, 696);
        if (!pad && pane3 && pane3->frame().origin.y > 212)
            moveTo(pane3, std::nullopt, 256);
    }

    if (readAloudFeature().prj() && !readAloudFeature().prj()->isAvatarHidden() && view()) {
        int x = static_cast<int>(view()->frame().size.width * 0.5 - 90);
        readAloudFeature().prj()->moveAvatar_y(x, 90);
    }

    resizeTextEditor();
    resizeWebViews();
    return true;
}

void LumorandeViewController::keyboardWillShow(const Notification&)
{
    shell.isSoftKeyboardActived = true;
    if (sharing().isEditingMail())
        return;
    auto& textView = documentEditor().textView();
    if (!textView || !textView->isFirstResponder())
        return;
    launcher().setTypingInField(true);
    if (launcher().isVisible())
        hideLauncher(true);
    const bool landscape = shell.isOrientationLandscape;
    if (isPad() && window.scribelKeyboardToolBar) {
        Animation::beginAnimations("scribelKeyboardToolBar");
        Animation::setAnimationDuration(0.3);
        moveTo(window.scribelKeyboardToolBar, std::nullopt, landscape ? 330 : 673);
        Animation::commitAnimations();
    }
    if (documentEditor().isFullScreen()) {
        Rect frame = textView->frame();
        frame.size.height = landscape ? 229 : 571;
        textView->setFrame(frame);
    } else {
        resizeWebViews();
        resizeTextEditor();
    }
}

void LumorandeViewController::keyboardWillHide(const Notification&)
{
    shell.isSoftKeyboardActived = false;
    launcher().setTypingInField(false);
    auto& textView = documentEditor().textView();
    if (textView && textView->isFirstResponder()) {
        if (window.hideKeyboardButton)
            window.hideKeyboardButton->setHidden(true);
        resizeTextEditor();
    }
    if (views.URLToolBar && !views.URLToolBar->isHidden()) {
        if (views.URLToolBarTextField)
            views.URLToolBarTextField->resignFirstResponder();
        hideURLKeyboard();
    }
    resizeWebViews();
}

void LumorandeViewController::touchesBegan(const TouchSet& touches, const Event& event)
{
    touchesBegan_withEvent(touches, event);
}

void LumorandeViewController::touchesBegan_withEvent(const TouchSet& touches, const Event& event)
{
    if (touches.empty() || !view())
        return;
    const auto& touch = touches.front();
    const View* touched = touch->view().get();
    const auto& curtain = views.transparentCortain;
    const bool onCurtain = curtain && isInside(touched, curtain);

    bool handledCurtain = false;
    if (onCurtain && launcher().isVisible()) {
        if (launcher().views().launcherURLSearchInput)
            launcher().views().launcherURLSearchInput->resignFirstResponder();
        hideLauncher(true);
        handledCurtain = true;
    }
    if (!handledCurtain && onCurtain && views.URLToolBar && views.URLToolBar->frame().origin.y < 1004) {
        if (views.URLToolBarTextField)
            views.URLToolBarTextField->resignFirstResponder();
        if (browser.URLToolBarGoogleSearchBar)
            browser.URLToolBarGoogleSearchBar->resignFirstResponder();
        hideCortain();
        hideURLKeyboard();
        handledCurtain = true;
    }
    if (!handledCurtain && onCurtain && launcher().isTypingInField())
        return;

    // The launcher's documents toolbar, the editor's text and the URL toolbar handle their
    // own touches; the document's own toolbar is only noted, double taps on it open the
    // saved documents.
    if (isInside(touched, launcher().views().launcherToolbar) || isInside(touched, documentEditor().textView())
        || isInside(touched, views.URLToolBar) || sharing().isEditingMail() || launcher().isVisible())
        return;
    const bool onDocumentToolbar = isInside(touched, documentEditor().toolBar());

    pageGestures().setLocationTap(touch->locationInView(view().get()));

    if (sketch().isPaintingMode()) {
        const auto& sketchView = sketch().sketchView();
        sketch().touchBegan(sketchView ? touch->locationInView(sketchView.get()) : pageGestures().locationTap());
        return;
    }

    platform::log(format("began %i, total %i", static_cast<int>(touches.size()), static_cast<int>(event.allTouches().size())));
    halo().setDocumentToolbarTouched(onDocumentToolbar);
    const bool onAvatar = readAloudFeature().prj() && readAloudFeature().prj()->isAvatarDragging(pageGestures().locationTap());
    auto loop = RunLoop::current();

    switch (touch->tapCount()) {
    case 3:
        loop->cancelPrevious(this, kResizeSelector, Value());
        if (!onDocumentToolbar)
            dispatchFirstTouchAtPoint(touch->locationInView(view().get()));
        break;
    case 2: {
        loop->cancelPrevious(this, kResizeSelector, Value());
        int paneToolbar = 0;
        for (int n = 1; n <= 3; ++n) {
            if (isInside(touched, pane(n)->toolBar))
                paneToolbar = n;
        }
        const bool onTitle = documentEditor().titleField() && isInside(touched, documentEditor().titleField());
        if (!onAvatar && !onDocumentToolbar && !onTitle && paneToolbar == 0) {
            dispatchFirstTouchAtPoint(touch->locationInView(view().get()));
            return;
        }
        if (paneToolbar)
            showSelectedTab(paneToolbar);
        afterDelay(*this, kDoubleTapDelay, kTwoTapsSelector, [](LumorandeViewController& self) { self.twoTaps(); });
        break;
    }
    case 1:
        if (onAvatar) {
            if (!readAloudFeature().prj()->isSpeaking())
                readAloudFeature().prj()->eyesLookAt_with_and("center", 0, 0);
            playAvatarRandomEmotion();
        } else {
            loop->cancelPrevious(this, kResizeSelector, Value());
            if (!onDocumentToolbar)
                dispatchFirstTouchAtPoint(touch->locationInView(view().get()));
        }
        break;
    default:
        break;
    }
}

void LumorandeViewController::touchesMoved(const TouchSet& touches, const Event&)
{
    if (touches.empty() || !view())
        return;
    const auto& touch = touches.front();
    const Point location = touch->locationInView(view().get());
    // A finger moving on a pane's bar drags the panes, on the shown avatar it carries the
    // avatar along; anywhere else it draws while the sketch is on.
    if (isOnPaneBar(*this, touch->view().get())) {
        auto loop = RunLoop::current();
        loop->cancelPrevious(this, kResizeSelector, Value());
        loop->cancelPrevious(this, kHaloToolbarSelector, Value());
        dragBrowsersView(location);
        return;
    }
    if (readAloudFeature().prj() && readAloudFeature().prj()->isAvatarDragging(location)) {
        readAloudFeature().prj()->dragAvatar(location);
        return;
    }
    if (!sketch().isPaintingMode())
        return;
    const auto& sketchView = sketch().sketchView();
    sketchTouchMoved(sketchView ? touch->locationInView(sketchView.get()) : location);
}

void LumorandeViewController::touchesEnded(const TouchSet& touches, const Event&)
{
    if (readAloudFeature().prj())
        readAloudFeature().prj()->setAvatarDragging(false);
    if (touches.empty() || !view() || !sketch().isPaintingMode())
        return;
    const auto& touch = touches.front();
    if (isOnPaneBar(*this, touch->view().get())
        || (readAloudFeature().prj() && readAloudFeature().prj()->isAvatarDragging(touch->locationInView(view().get()))))
        return;
    // A touch that never moved leaves a dot.
    sketchTouchEnded();
}
