/*
 * Wraps the sharing screens: withRoot pushes the first screen without animation, and every
 * disappearance reaches the sharing core's helper after the base navigation controller has handled
 * it.
 */
#include "sharing/SHRNavigationController.h"

#include "sharing/SHR.h"

using namespace platform;

SHRNavigationController::SHRNavigationController() : m_barStyle(SHRBarStyle::Default)
{
}

std::shared_ptr<SHRNavigationController> SHRNavigationController::withRoot(std::shared_ptr<ViewController> root)
{
    auto navigation = std::make_shared<SHRNavigationController>();
    navigation->pushViewController_animated(root, false);
    return navigation;
}

void SHRNavigationController::viewDidDisappear(bool animated)
{
    NavigationController::viewDidDisappear(animated);
    SHR::currentHelper().viewWasDismissed();
}
