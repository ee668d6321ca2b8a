// The controller's side of the window and its bars: rotation, keyboard and touches
// (ScreenWindow), the drawn popovers (Popovers), the tool bar slides (ToolBarSlides) and the
// previous and next websites strip (WebsitesStrip).

#include "mainscreen/LumorandeViewController.h"

#include "editor/Sketch.h"
#include "editor/TextStylePicking.h"
#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Popovers.h"
#include "mainscreen/ScreenWindow.h"
#include "mainscreen/ToolBarSlides.h"
#include "speech/avatar/MVMorphProject.h"
#include "views/PVPopoverController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AdBanner.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

using namespace platform;

// ======================================================================================
// The window's operations as the controller names them, each handed to the screen window
// (ScreenWindow.h), and the screen the window asks of: the panes, the editor, the launcher,
// the sketch and the avatar it turns, lays out and hands touches to; and the drawn
// popovers shown over the window (Popovers.h).
// ======================================================================================

namespace {

// The two-taps gesture runs 0.1 seconds after it is asked for.
constexpr double kDoubleTapDelay = 0.1;
// These are the names the delayed calls are made and cancelled under. windowCancelPendingResize
// cancels by the resize and halo toolbar names, and windowTwoTapsSoon schedules under the two-taps
// name.
constexpr const char* kResizeSelector = "resizeWebViews";
constexpr const char* kTwoTapsSelector = "twoTaps";
constexpr const char* kHaloToolbarSelector = "didPressBrowserToolBar";

// The screen in each of the parts the screen window asks of it.
class ScreenForWindow final : public ScreenWindowAllRoles {
public:
    // The screen window's view of the screen. Each answer is read from the controller when asked,
    // and makeScreenWindow hands the window a shared pointer to this host beside its roles.
    explicit ScreenForWindow(LumorandeViewController& controller) : m_c(controller) { }

    std::shared_ptr<View> windowMainView() override { return m_c.view(); }
    bool windowIsPad() const override { return LumorandeViewController::isPad(); }

    // Gathers the views that turn with the screen. Pane sheets go to slots 0 to 2 for panes 1 to
    // 3, and pane(n) is dereferenced without a check.
    TurnedViews windowTurnedViews() override
    {
        TurnedViews turned;
        turned.browsersRoot = m_c.paneLayout().views().browsersRootView;
        turned.documentScreen = m_c.documentEditor().documentWindow();
        turned.URLToolbar = m_c.urlBar().addressBar();
        turned.searchToolbar = m_c.findOnPage().views().searchToolBar;
        for (int n = 1; n <= 3; ++n)
            turned.paneSheets[std::size_t(n - 1)] = m_c.webPanes().pane(n)->views().browserView;
        return turned;
    }
    // Before a turn, the editor leaves full screen, the launcher is hidden, and every text field
    // that may hold the keyboard resigns, so no editing carries across the turn.
    void windowPrepareForTurn() override
    {
        if (m_c.documentEditor().isFullScreen())
            m_c.documentEditor().didPressMinimizeEditorScreen();
        if (m_c.launcher().isLauncherVisible())
            m_c.launcher().hideLauncher(true);
        if (m_c.documentEditor().textView())
            m_c.documentEditor().textView()->resignFirstResponder();
        if (m_c.urlBar().addressField())
            m_c.urlBar().addressField()->resignFirstResponder();
        m_c.urlBar().endSearchFieldEditing();
        if (m_c.findOnPage().views().findOnPage)
            m_c.findOnPage().views().findOnPage->resignFirstResponder();
    }
    // Dismisses the popover that Popovers still holds without taking it from there, then lowers
    // the curtain.
    void windowClosePopoverAndCurtain() override
    {
        if (const auto& shown = m_c.popovers().popoverController())
            shown->dismissPopoverAnimated(true);
        m_c.curtains().hideCortain();
    }
    void windowTurnHaloMenu(bool landscape) override
    {
        if (m_c.halo().haloMenuVC())
            m_c.halo().haloMenuVC()->orientationDidChange(landscape);
    }
    // Puts the avatar back in the middle: x is half the view's width less 90, and y is 90. For a
    // width of 1024, x is 422. A hidden avatar or a missing view is left alone.
    void windowRecentreAvatar() override
    {
        auto& prj = m_c.readAloudFeature().prj();
        if (prj && !prj->isAvatarHidden() && m_c.view())
            prj->moveAvatar_y(static_cast<int>(m_c.view()->frame().size.width * 0.5 - 90), 90);
    }
    void windowResizeTextEditor() override { m_c.documentEditor().resizeTextEditor(); }
    void windowResizeWebViews() override { m_c.paneLayout().resizeWebViews(); }

    bool windowIsEditingMail() const override { return m_c.sharing().isEditingMail(); }
    std::shared_ptr<TextView> windowDocumentTextView() override { return m_c.documentEditor().textView(); }
    bool windowIsEditorFullScreen() const override { return m_c.documentEditor().isFullScreen(); }
    void windowSetTypingInField(bool typing) override { m_c.launcher().setTypingInField(typing); }
    void windowHideLauncherIfVisible() override
    {
        if (m_c.launcher().isLauncherVisible())
            m_c.launcher().hideLauncher(true);
    }
    // The keyboard going away ends address editing only while the address bar exists and is shown.
    void windowKeyboardHidden() override
    {
        if (!m_c.urlBar().addressBar() || m_c.urlBar().addressBar()->isHidden())
            return;
        if (m_c.urlBar().addressField())
            m_c.urlBar().addressField()->resignFirstResponder();
        m_c.urlBar().hideURLKeyboard();
    }

    // Gathers the views that touches are tested against. Each pane's toolbar and bar background go
    // to slots 0 to 2 for panes 1 to 3.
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
            touched.paneToolbars[std::size_t(n - 1)] = m_c.webPanes().pane(n)->views().toolBar;
            touched.paneBarBackgrounds[std::size_t(n - 1)] = m_c.webPanes().pane(n)->views().barbkg;
        }
        return touched;
    }
    // A touch on the curtain first closes the launcher if it is up. Failing that, an address bar
    // whose frame origin y is under 1004 has its field resigned, its editing ended, the curtain
    // lowered and its keyboard hidden. Either case returns true. Otherwise the result is true only
    // when the launcher's field is not being typed in.
    bool windowCurtainTouched() override
    {
        if (m_c.launcher().isLauncherVisible()) {
            if (m_c.launcher().views().launcherURLSearchInput)
                m_c.launcher().views().launcherURLSearchInput->resignFirstResponder();
            m_c.launcher().hideLauncher(true);
            return true;
        }
        if (m_c.urlBar().addressBar() && m_c.urlBar().addressBar()->frame().origin.y < 1004) {
            if (m_c.urlBar().addressField())
                m_c.urlBar().addressField()->resignFirstResponder();
            m_c.urlBar().endSearchFieldEditing();
            m_c.curtains().hideCortain();
            m_c.urlBar().hideURLKeyboard();
            return true;
        }
        return !m_c.launcher().isTypingInField();
    }
    // Touches are left to others while a mail is being edited or while the launcher is up.
    bool windowTouchesTakenElsewhere() const override { return m_c.sharing().isEditingMail() || m_c.launcher().isLauncherVisible(); }
    // The touch-down location is kept by the page gestures; windowAvatarTapped later reads it for
    // the emotion it plays.
    void windowNoteTouchDown(Point location) override { m_c.pageGestures().setLocationTap(location); }
    void windowNoteDocumentToolbarTouched(bool touched) override { m_c.halo().setScribelToolBarTapped(touched); }
    void windowDispatchFirstTouch(Point location) override { m_c.dispatchFirstTouchAtPoint(location); }
    void windowShowSelectedTab(int pane) override { m_c.webPanes().showSelectedTab(pane); }
    // The two-taps gesture is run later on the controller as a named delayed call, and afterDelay
    // is given the controller itself.
    void windowTwoTapsSoon() override
    {
        afterDelay(m_c, kDoubleTapDelay, kTwoTapsSelector, [](LumorandeViewController& self) { self.pageGestures().twoTaps(); });
    }
    void windowDragPanes(Point location) override { m_c.paneLayout().dragBrowsersView(location); }
    void windowPanesDragEnded() override { m_c.paneLayout().announcePaneSize(); }
    // Drops a pending web view resize, and also the halo toolbar press when asked, by the names
    // they were scheduled under on the current run loop.
    void windowCancelPendingResize(bool andHalo) override
    {
        auto loop = RunLoop::current();
        loop->cancelPrevious(&m_c, kResizeSelector, Value());
        if (andHalo)
            loop->cancelPrevious(&m_c, kHaloToolbarSelector, Value());
    }
    bool windowIsSketching() const override { return m_c.sketch().isPaintingMode(); }
    // Sketch points are taken in the sketch view's own coordinates; without a sketch view, the
    // main view point is used.
    Point windowSketchPoint(const Touch& touch, Point inMainView) override
    {
        const auto& sketchView = m_c.sketch().sketchView();
        return sketchView ? touch.locationInView(sketchView.get()) : inMainView;
    }
    void windowSketchBegan(Point location) override { m_c.sketch().touchBegan(location); }
    void windowSketchMoved(Point location) override { m_c.sketch().touchMoved(location); }
    void windowSketchEnded() override { m_c.sketch().touchEnded(); }
    // With no avatar, nothing is grabbed.
    bool windowAvatarGrabbed(Point location) override
    {
        auto& prj = m_c.readAloudFeature().prj();
        return prj && prj->isAvatarDragging(location);
    }
    // The eyes are centred only when the avatar is not speaking. The random emotion plays either
    // way, at the last touch-down location noted by windowNoteTouchDown.
    void windowAvatarTapped() override
    {
        auto& prj = m_c.readAloudFeature().prj();
        if (prj && !prj->isSpeaking())
            prj->eyesLookAt_with_and("center", 0, 0);
        m_c.readAloudFeature().playAvatarRandomEmotion(m_c.pageGestures().locationTap());
    }
    // Unlike the other avatar calls, this one does not check prj, so it relies on
    // windowAvatarGrabbed having found an avatar first.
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

// The host is shared: the window gets both its roles and a shared pointer to it, and that pointer
// keeps the host alive as long as the window.
std::unique_ptr<ScreenWindow> LumorandeViewController::makeScreenWindow()
{
    auto screen = std::make_shared<ScreenForWindow>(*this);
    return std::make_unique<ScreenWindow>(screen->roles(), screen);
}

bool LumorandeViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    return m_screenWindow->shouldAutorotateTo(orientation);
}

void LumorandeViewController::didRotateFromInterfaceOrientation(InterfaceOrientation)
{
    m_screenWindow->didRotate();
}

void LumorandeViewController::didResizeScreen()
{
    m_screenWindow->screenResized();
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
    // Every popover the user touches away is let go.
    return true;
}

// A dismissal is first offered to the text-style picker. If the picker does not take it and the
// popover is not the sketch's photo popover, the shown popover is taken from Popovers. The curtain
// is lowered in every case.
void LumorandeViewController::popoverControllerDidDismissPopover(PVPopoverController& popover)
{
    // The photo picker's popover is kept for the next load.
    if (!textStylePicking().popoverDismissed(popover) && sketch().photoPopover().get() != &popover)
        m_popovers.takeShown();
    curtains().hideCortain();
}

// ======================================================================================
// The tool bar slides' operations as the controller names them, each handed to
// ToolBarSlides, and the screen the slides ask of. Main thread only.
// ======================================================================================

namespace {

// Here setDocumentsVisible sets the editor's scribels visible rather than the editor itself; the
// rest answers as in the tool bar slides' own host.
class ToolBarSlidesScreen : public ToolBarSlidesHost {
public:
    explicit ToolBarSlidesScreen(LumorandeViewController& controller) : m_c(controller) { }

    std::shared_ptr<View> mainView() override { return m_c.view(); }
    std::shared_ptr<View> panesArea() override { return m_c.paneLayout().views().browsersRootView; }
    std::shared_ptr<View> frontalCurtain() override { return m_c.curtains().frontalCurtain(); }
    std::shared_ptr<AdBanner> banner() override { return m_c.adBannerSlot().banner(); }
    void setDocumentsVisible(bool visible) override { m_c.documentEditor().setScribelsVisible(visible); }
    Launcher& launcher() override { return m_c.launcher(); }

private:
    LumorandeViewController& m_c;
};

}

// The slides own the host. The forwarding methods below dereference m_toolBarSlides without a
// check.
std::unique_ptr<ToolBarSlides> LumorandeViewController::makeToolBarSlides()
{
    return std::make_unique<ToolBarSlides>(std::make_unique<ToolBarSlidesScreen>(*this));
}

void LumorandeViewController::hideLateralToolBar()
{
    m_toolBarSlides->hideLateralToolBar();
}

void LumorandeViewController::maximizeMinimizeLauncher()
{
    m_toolBarSlides->maximizeMinimizeLauncher();
}

// Both rotation entry points end in willRotateTo, and the duration is not passed on.
void LumorandeViewController::willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    willRotateToInterfaceOrientation_duration(orientation, duration);
}

void LumorandeViewController::willRotateToInterfaceOrientation_duration(InterfaceOrientation orientation, double)
{
    m_toolBarSlides->willRotateTo(orientation);
}

// ======================================================================================
// The previous and next websites strip (mainscreen/WebsitesStrip): the controller's
// operations forward to it, and the screen answers what the strip asks of it.
// ======================================================================================

namespace {

// A view counts as shown only if it exists and is not hidden.
template<typename ViewType>
bool isStripViewShown(const std::shared_ptr<ViewType>& view)
{
    return view && !view->isHidden();
}

// The screen as the strip sees it. The controller owns the strip and this, so the
// reference never outlives the controller.
class ScreenForWebsitesStrip final : public WebsitesStripHost {
public:
    explicit ScreenForWebsitesStrip(LumorandeViewController& controller) : c(controller) { }

    std::shared_ptr<View> mainView() override { return c.view(); }
    std::shared_ptr<View> panesView() override { return c.paneLayout().views().browsersRootView; }
    DbManager* library() override { return c.dbManager.get(); }
    // The document window is hidden through the editor itself when either its window or its folded
    // button is on screen.
    void hideDocumentWindow() override
    {
        if (isStripViewShown(c.documentEditor().documentWindow()) || isStripViewShown(c.documentEditor().foldedButton()))
            c.documentEditor().hideScribel();
    }
    // Offline, a step is allowed only while the offline HTML is shown. Otherwise the alert is
    // raised and the strip is told not to step.
    bool canStep() override
    {
        if (!c.networkMonitor().isConnected() && !c.loadFilter().isOfflineHTML()) {
            c.noNetworkAlert("");
            return false;
        }
        return true;
    }
    // Each pane's close button is found at index number minus one among the find bar close
    // buttons.
    void closeFindBars() override
    {
        for (int number = 1; number <= 3; ++number) {
            if (isStripViewShown(c.webPanes().pane(number)->views().URLSearchToolBar))
                c.findOnPage().closeSearchToolBar(c.findOnPage().views().closeSearchToolBar[static_cast<std::size_t>(number - 1)].get());
        }
    }
    bool isShowingOfflineCopy() const override { return c.loadFilter().isOfflineHTML(); }
    bool isPaneOneInFeedMode() const override { return c.readingList().isRSSActivated(1); }
    bool isDocumentMaximized() const override { return c.documentEditor().isscribelMaximized(); }
    void showFrontalCurtain() override { c.curtains().showFrontalWhiteCortain(); }
    void hideFrontalCurtain() override { c.curtains().hideFrontalWhiteCortain(); }
    void openRecordInPaneOne(int orderIndex, const std::string& type) override
    {
        c.showBrowsersContent_type_browserID(orderIndex, type, 1);
    }

private:
    LumorandeViewController& c;
};

}

// This strip is given the device ahead of its host, and it takes ownership of the host.
std::unique_ptr<WebsitesStrip> LumorandeViewController::makeWebsitesStrip()
{
    return std::make_unique<WebsitesStrip>(device(), std::make_unique<ScreenForWebsitesStrip>(*this));
}
