#pragma once

// NavigationController: a stack of screens under a navigation bar. The top controller's
// view fills the space below the bar; pushing shows a new screen with the way back on the
// bar, popping returns to the one below. Each screen is told that it appears and
// disappears as it comes and goes. In a popover the stack asks for the top screen's size
// plus the bar.

#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace platform {

class NavigationBar;

class NavigationController : public ViewController {
public:
    NavigationController() = default;
    static std::shared_ptr<NavigationController> initWithRootViewController(std::shared_ptr<ViewController> root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    std::shared_ptr<ViewController> topViewController() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController_animated(const std::shared_ptr<ViewController>& controller, bool animated);
    // The controller that left, or nothing when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);

    std::shared_ptr<NavigationBar> navigationBar();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    Size contentSizeForViewInPopover() const override;

private:
    void show(const std::shared_ptr<ViewController>& controller);
    void updateBar();
    bool isShown() const;

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::shared_ptr<NavigationBar> m_bar;
    bool m_appeared { false };
};

}
