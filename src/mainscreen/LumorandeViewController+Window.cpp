// The window's operations as the controller names them, each handed to the screen window
// (ScreenWindow.h), and the screen the window asks of: the panes, the editor, the launcher,
// the sketch and the avatar it turns, lays out and hands touches to; and the drawn
// popovers shown over the window (Popovers.h).

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/ScreenWindow.h"

#include "editor/Sketch.h"
#include "editor/TextStylePicking.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/PVPopoverController.h"
#include "mainscreen/Popovers.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {

constexpr double kDoubleTapDelay = 0.1;
constexpr const char* kResizeSelector = "resizeWebViews";
constexpr const char* kTwoTapsSelector = "twoTaps";
constexpr const char* kHaloToolbarSelector = "didPressBrowserToolBar";

class ControllerWindowHost : public ScreenWindowHost {
public:
    explicit ControllerWindowHost(LumorandeViewController& controller) : m_c(controller) { }

    std::shared_ptr<View> windowMainView() override { return m_c.view(); }
    bool windowIsPad() const override { return LumorandeViewController::isPad(); }

    TurnedViews windowTurnedViews() override
    {
        TurnedViews turned;
        turned.browsersRoot = m_c.paneLayout().views().browsersRootView;
        turned.documentScreen = m_c.documentEditor().documentWindow();
        turned.URLToolbar = m_c.urlBar().addressBar();
        turned.searchToolbar = m_c.findOnPage().views().searchToolBar;
        for (int n = 1; n <= 3; ++n)
            turned.paneSheets[std::size_t(n - 1)] = m_c.pane(n)->browserView;
        return turned;
    }
    void windowPrepareForTurn() override
    {
        if (m_c.documentEditor().isFullScreen())
            m_c.didPressMinimizeEditorScreen();
        if (m_c.launcher().isVisible())
            m_c.hideLauncher(true);
        if (m_c.documentEditor().textView())
            m_c.documentEditor().textView()->resignFirstResponder();
        if (m_c.urlBar().addressField())
            m_c.urlBar().addressField()->resignFirstResponder();
        m_c.urlBar().endSearchFieldEditing();
        if (m_c.findOnPage().views().findOnPage)
            m_c.findOnPage().views().findOnPage->resignFirstResponder();
    }
    void windowClosePopoverAndCurtain() override
    {
        if (const auto& shown = m_c.popovers().shown())
            shown->dismissPopoverAnimated(true);
        m_c.hideCortain();
    }
    void windowTurnHaloMenu(bool landscape) override
    {
        if (m_c.halo().menu())
            m_c.halo().menu()->orientationDidChange(landscape);
    }
    void windowRecentreAvatar() override
    {
        auto& prj = m_c.readAloudFeature().prj();
        if (prj && !prj->isAvatarHidden() && m_c.view())
            prj->moveAvatar_y(static_cast<int>(m_c.view()->frame().size.width * 0.5 - 90), 90);
    }
    void windowResizeTextEditor() override { m_c.resizeTextEditor(); }
    void windowResizeWebViews() override { m_c.resizeWebViews(); }

    bool windowIsEditingMail() const override { return m_c.sharing().isEditingMail(); }
    std::shared_ptr<TextView> windowDocumentTextView() override { return m_c.documentEditor().textView(); }
    bool windowIsEditorFullScreen() const override { return m_c.documentEditor().isFullScreen(); }
    void windowSetTypingInField(bool typing) override { m_c.launcher().setTypingInField(typing); }
    void windowHideLauncherIfVisible() override
    {
        if (m_c.launcher().isVisible())
            m_c.hideLauncher(true);
    }
    void windowKeyboardHidden() override
    {
        if (!m_c.urlBar().addressBar() || m_c.urlBar().addressBar()->isHidden())
            return;
        if (m_c.urlBar().addressField())
            m_c.urlBar().addressField()->resignFirstResponder();
        m_c.hideURLKeyboard();
    }

    TouchedViews windowTouchedViews() override
    {
        TouchedViews touched;
        touched.curtain = m_c.curtains().tapCurtain();
        touched.launcherToolbar = m_c.launcher().views().launcherToolbar;
        touched.documentText = m_c.documentEditor().textView();
        touched.documentToolbar = m_c.documentEditor().toolBar();
        touched.documentTitle = m_c.documentEditor().titleField();
        touched.URLToolbar = m_c.urlBar().addressBar();
        for (int n = 1; n <= 3; ++n) {
            touched.paneToolbars[std::size_t(n - 1)] = m_c.pane(n)->toolBar;
            touched.paneBarBackgrounds[std::size_t(n - 1)] = m_c.pane(n)->barbkg;
        }
        return touched;
    }
    bool windowCurtainTouched() override
    {
        if (m_c.launcher().isVisible()) {
            if (m_c.launcher().views().launcherURLSearchInput)
                m_c.launcher().views().launcherURLSearchInput->resignFirstResponder();
            m_c.hideLauncher(true);
            return true;
        }
        if (m_c.urlBar().addressBar() && m_c.urlBar().addressBar()->frame().origin.y < 1004) {
            if (m_c.urlBar().addressField())
                m_c.urlBar().addressField()->resignFirstResponder();
            m_c.urlBar().endSearchFieldEditing();
            m_c.hideCortain();
            m_c.hideURLKeyboard();
            return true;
        }
        return !m_c.launcher().isTypingInField();
    }
    bool windowTouchesTakenElsewhere() const override { return m_c.sharing().isEditingMail() || m_c.launcher().isVisible(); }
    void windowNoteTouchDown(Point location) override { m_c.pageGestures().setLocationTap(location); }
    void windowNoteDocumentToolbarTouched(bool touched) override { m_c.halo().setDocumentToolbarTouched(touched); }
    void windowDispatchFirstTouch(Point location) override { m_c.dispatchFirstTouchAtPoint(location); }
    void windowShowSelectedTab(int pane) override { m_c.showSelectedTab(pane); }
    void windowTwoTapsSoon() override
    {
        afterDelay(m_c, kDoubleTapDelay, kTwoTapsSelector, [](LumorandeViewController& self) { self.twoTaps(); });
    }
    void windowDragPanes(Point location) override { m_c.dragBrowsersView(location); }
    void windowCancelPendingResize(bool andHalo) override
    {
        auto loop = RunLoop::current();
        loop->cancelPrevious(&m_c, kResizeSelector, Value());
        if (andHalo)
            loop->cancelPrevious(&m_c, kHaloToolbarSelector, Value());
    }
    bool windowIsSketching() const override { return m_c.sketch().isPaintingMode(); }
    Point windowSketchPoint(const Touch& touch, Point inMainView) override
    {
        const auto& sketchView = m_c.sketch().sketchView();
        return sketchView ? touch.locationInView(sketchView.get()) : inMainView;
    }
    void windowSketchBegan(Point location) override { m_c.sketch().touchBegan(location); }
    void windowSketchMoved(Point location) override { m_c.sketchTouchMoved(location); }
    void windowSketchEnded() override { m_c.sketchTouchEnded(); }
    bool windowAvatarGrabbed(Point location) override
    {
        auto& prj = m_c.readAloudFeature().prj();
        return prj && prj->isAvatarDragging(location);
    }
    void windowAvatarTapped() override
    {
        auto& prj = m_c.readAloudFeature().prj();
        if (prj && !prj->isSpeaking())
            prj->eyesLookAt_with_and("center", 0, 0);
        m_c.playAvatarRandomEmotion();
    }
    void windowDragAvatar(Point location) override { m_c.readAloudFeature().prj()->dragAvatar(location); }
    void windowReleaseAvatar() override
    {
        if (auto& prj = m_c.readAloudFeature().prj())
            prj->setAvatarDragging(false);
    }

private:
    LumorandeViewController& m_c;
};

}

std::unique_ptr<ScreenWindow> LumorandeViewController::makeScreenWindow()
{
    return std::make_unique<ScreenWindow>(std::make_unique<ControllerWindowHost>(*this));
}

bool LumorandeViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    return m_screenWindow->shouldAutorotateTo(orientation);
}

void LumorandeViewController::didRotateFromInterfaceOrientation(InterfaceOrientation)
{
    m_screenWindow->didRotate();
}

void LumorandeViewController::keyboardWillShow(const Notification&)
{
    m_screenWindow->keyboardWillShow();
}

void LumorandeViewController::keyboardWillHide(const Notification&)
{
    m_screenWindow->keyboardWillHide();
}

void LumorandeViewController::touchesBegan(const TouchSet& touches, const Event& event)
{
    m_screenWindow->touchesBegan(touches, event);
}

void LumorandeViewController::touchesBegan_withEvent(const TouchSet& touches, const Event& event)
{
    m_screenWindow->touchesBegan(touches, event);
}

void LumorandeViewController::touchesMoved(const TouchSet& touches, const Event&)
{
    m_screenWindow->touchesMoved(touches);
}

void LumorandeViewController::touchesEnded(const TouchSet& touches, const Event&)
{
    m_screenWindow->touchesEnded(touches);
}

// ---- The drawn popovers over the window: their look, and what the screen does when a
// popover the user touched away has gone (the voice list, the text-style picker or the
// photo picker) ----

std::shared_ptr<PVPopoverContainerViewProperties> LumorandeViewController::improvedContainerViewProperties()
{
    return Popovers::look();
}

bool LumorandeViewController::popoverControllerShouldDismissPopover(PVPopoverController&)
{
    return true;
}

void LumorandeViewController::popoverControllerDidDismissPopover(PVPopoverController& popover)
{
    // The photo picker's popover is kept for the next load.
    if (!textStylePicking().popoverDismissed(popover) && sketch().photoPopover().get() != &popover)
        m_popovers.takeShown();
    hideCortain();
}
