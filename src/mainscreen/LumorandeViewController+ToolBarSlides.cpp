// The main tool bar's slide that uncovers the document area under the panes, the side
// toolbar with the panes' text zoom that comes in for a while, the launcher's maximized
// layout, and the banner's shape as the screen turns. Main thread only.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AdBanner.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr double kSlideDuration = 0.15;
constexpr double kSlidDownToolBarY = 300;
constexpr double kSideToolBarDuration = 0.4;
constexpr double kSideToolBarStay = 5.0;
constexpr double kSideToolBarParkedX = -45;
constexpr const char* kHideSideToolBarSelector = "hideLateralToolBar";

void placeViewAtY(const std::shared_ptr<View>& view, double y)
{
    if (!view)
        return;
    Rect frame = view->frame();
    frame.origin.y = y;
    view->setFrame(frame);
}

void placeViewAtX(const std::shared_ptr<View>& view, double x)
{
    if (!view)
        return;
    Rect frame = view->frame();
    frame.origin.x = x;
    view->setFrame(frame);
}

}

void LumorandeViewController::slideMainToolBar(int)
{
    const bool coverDocuments = shell.slideDirection >= 0;
    if (views.frontalCortain)
        views.frontalCortain->setHidden(coverDocuments);
    Animation::animate(kSlideDuration, 0, AnimationOptionCurveEaseInOut, [this, coverDocuments] {
        const double bar = coverDocuments ? 0 : kSlidDownToolBarY;
        placeViewAtY(views.mainToolBar, bar);
        placeViewAtY(views.browsersRootView, bar + 44);
        placeViewAtY(views.frontalCortain, coverDocuments ? 44 : bar);
    });
    documentEditor().setVisible(!coverDocuments);
    shell.slideDirection = -shell.slideDirection;
}

void LumorandeViewController::showLateralToolBar()
{
    Animation::animate(kSideToolBarDuration, 0, AnimationOptionCurveEaseInOut, [this] { placeViewAtX(extras.lateralToolbar, 0); });
    // Shown again while it is out, it stays its whole while from now.
    RunLoop::main()->cancelPrevious(this, kHideSideToolBarSelector, Value());
    afterDelay(*this, kSideToolBarStay, kHideSideToolBarSelector, [](LumorandeViewController& self) { self.hideLateralToolBar(); });
}

void LumorandeViewController::hideLateralToolBar()
{
    Animation::animate(
        kSideToolBarDuration, 0, AnimationOptionCurveEaseInOut, [this] { placeViewAtX(extras.lateralToolbar, kSideToolBarParkedX); });
}

// The maximized layout shows the whole panel, its bottom on the screen's bottom; the
// resize button brings it back to where it stood. Hiding the launcher ends it.
void LumorandeViewController::maximizeMinimizeLauncher()
{
    const auto& panel = launcher().views().launcherView;
    if (!panel || !view() || !launcher().isVisible())
        return;
    if (!launcher().isMaximized())
        extras.launcherRestingY = panel->frame().origin.y;
    launcher().setMaximized(!launcher().isMaximized());
    const double y
        = launcher().isMaximized() ? std::max(0.0, view()->bounds().size.height - panel->frame().size.height) : extras.launcherRestingY;
    Animation::animate(0.3, 0, AnimationOptionCurveEaseInOut, [&panel, y] { placeViewAtY(panel, y); });
}

void LumorandeViewController::willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    willRotateToInterfaceOrientation_duration(orientation, duration);
}

void LumorandeViewController::willRotateToInterfaceOrientation_duration(InterfaceOrientation orientation, double)
{
    if (views.bannerView)
        views.bannerView->setCurrentContentSizeIdentifier(
            isLandscape(orientation) ? kAdBannerContentSizeIdentifierLandscape : kAdBannerContentSizeIdentifierPortrait);
}
