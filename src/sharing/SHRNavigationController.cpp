#include "sharing/SHRNavigationController.h"

#include "platform/ui/View.h"
#include "sharing/SHR.h"

using namespace platform;

SHRNavigationController::SHRNavigationController()
    : m_barStyle(SHRBarStyle::Default)
{
}

std::shared_ptr<SHRNavigationController> SHRNavigationController::withRoot(std::shared_ptr<ViewController> root)
{
    auto navigation = std::make_shared<SHRNavigationController>();
    navigation->pushViewController_animated(std::move(root), false);
    return navigation;
}

void SHRNavigationController::pushViewController_animated(std::shared_ptr<ViewController> controller, bool)
{
    if (!controller)
        return;
    bool onScreen = isViewLoaded() && view()->window();
    if (onScreen && !m_controllers.empty())
        m_controllers.back()->view()->removeFromSuperview();
    m_controllers.push_back(controller);
    if (onScreen) {
        auto child = controller->view();
        child->setFrame(view()->bounds());
        view()->addSubview(child);
        controller->viewDidAppear(false);
    }
}

std::shared_ptr<ViewController> SHRNavigationController::topViewController() const
{
    return m_controllers.empty() ? nullptr : m_controllers.back();
}

void SHRNavigationController::viewDidAppear(bool animated)
{
    if (auto top = topViewController()) {
        auto child = top->view();
        if (child->superview() != view()) {
            child->setFrame(view()->bounds());
            view()->addSubview(child);
        }
        top->viewDidAppear(animated);
    }
}

void SHRNavigationController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    SHR::currentHelper().viewWasDismissed();
}
