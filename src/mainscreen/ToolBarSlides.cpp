/*
 * Moves parts of the main screen with short animations. The main tool bar toggles between covering
 * and uncovering the documents. The side toolbar slides in and parks itself again after a delay,
 * and the launcher panel toggles a maximized position. m_slideDirection changes sign on each
 * slide, and m_lifetime keys the delayed hide so the destructor can cancel it.
 */
#include "mainscreen/ToolBarSlides.h"

#include "mainscreen/Launcher.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AdBanner.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Device.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr double kMainToolBarSlideDuration = 0.15;
constexpr double kSlidDownToolBarY = 300;
constexpr double kSideToolBarDuration = 0.4;
constexpr double kSideToolBarStay = 5.0;
constexpr double kSideToolBarParkedX = -45;
constexpr const char* kHideSideToolBarSelector = "hideLateralToolBar";

void placeSlidViewAtY(const std::shared_ptr<View>& view, double y)
{
    if (!view)
        return;
    Rect frame = view->frame();
    frame.origin.y = y;
    view->setFrame(frame);
}

void placeSlidViewAtX(const std::shared_ptr<View>& view, double x)
{
    if (!view)
        return;
    Rect frame = view->frame();
    frame.origin.x = x;
    view->setFrame(frame);
}

}

// m_lifetime is a throwaway allocation: its address names this object's delayed calls, and its
// weak pointers tell those calls the object still exists.
ToolBarSlides::ToolBarSlides(std::unique_ptr<ToolBarSlidesHost> host) : m_host(std::move(host)), m_lifetime(std::make_shared<char>())
{
}

ToolBarSlides::~ToolBarSlides()
{
    RunLoop::main()->cancelPrevious(m_lifetime.get());
}

void ToolBarSlides::slideMainToolBar()
{
    // Starting from -1, the first slide drops the bar to y 300 and the panes to 344, with the
    // curtain shown at 300. The next slide brings the bar back to 0, and the panes and the now
    // hidden curtain to 44.
    const bool coverDocuments = m_slideDirection >= 0;
    auto curtain = m_host->frontalCurtain();
    if (curtain)
        curtain->setHidden(coverDocuments);
    Animation::animate(kMainToolBarSlideDuration, 0, AnimationOptionCurveEaseInOut,
        [bar = m_mainToolBar, panes = m_host->panesArea(), curtain, coverDocuments] {
            const double barY = coverDocuments ? 0 : kSlidDownToolBarY;
            placeSlidViewAtY(bar, barY);
            placeSlidViewAtY(panes, barY + 44);
            placeSlidViewAtY(curtain, coverDocuments ? 44 : barY);
        });
    m_host->setDocumentsVisible(!coverDocuments);
    m_slideDirection = -m_slideDirection;
}

void ToolBarSlides::showLateralToolBar()
{
    Animation::animate(kSideToolBarDuration, 0, AnimationOptionCurveEaseInOut, [side = m_lateralToolbar] { placeSlidViewAtX(side, 0); });
    // Cancelling the pending hide before scheduling a new one restarts the five-second stay on
    // each show.
    RunLoop::main()->cancelPrevious(m_lifetime.get(), kHideSideToolBarSelector, Value());
    std::weak_ptr<char> alive = m_lifetime;
    RunLoop::main()->performAfter(kSideToolBarStay, alive, kHideSideToolBarSelector, Value(), [this, alive] {
        // The delayed call may outlive this object, so it runs only while m_lifetime still exists.
        if (alive.lock())
            hideLateralToolBar();
    });
}

void ToolBarSlides::hideLateralToolBar()
{
    Animation::animate(
        kSideToolBarDuration, 0, AnimationOptionCurveEaseInOut, [side = m_lateralToolbar] { placeSlidViewAtX(side, kSideToolBarParkedX); });
}

// Hiding the launcher ends the maximized layout.
void ToolBarSlides::maximizeMinimizeLauncher()
{
    Launcher& launcher = m_host->launcher();
    const auto& panel = launcher.views().launcherView;
    auto screen = m_host->mainView();
    if (!panel || !screen || !launcher.isLauncherVisible())
        return;
    // The resting place is recorded only on the way into the maximized layout, so the way out
    // returns to it.
    if (!launcher.isLauncherMaximized())
        m_launcherRestingY = panel->frame().origin.y;
    launcher.setLauncherMaximized(!launcher.isLauncherMaximized());
    // Maximized, the panel's bottom meets the screen's: a 768-point screen and a 300-point panel
    // give y 468, and a panel taller than the screen stops at 0.
    const double y
        = launcher.isLauncherMaximized() ? std::max(0.0, screen->bounds().size.height - panel->frame().size.height) : m_launcherRestingY;
    Animation::animate(0.3, 0, AnimationOptionCurveEaseInOut, [panel, y] { placeSlidViewAtY(panel, y); });
}

void ToolBarSlides::willRotateTo(InterfaceOrientation orientation)
{
    if (auto banner = m_host->banner())
        banner->setCurrentContentSizeIdentifier(
            isLandscape(orientation) ? kAdBannerContentSizeIdentifierLandscape : kAdBannerContentSizeIdentifierPortrait);
}
