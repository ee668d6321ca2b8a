#pragma once

// SHRNavigationController: the stack of screens inside one sharing screen (a sharer with
// its forms pushed into it, or a single form). The sharing core presents only these, and
// each reports its disappearance to the core.

#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

enum class SHRBarStyle;

class SHRNavigationController : public platform::ViewController {
public:
    SHRNavigationController();
    static std::shared_ptr<SHRNavigationController> withRoot(std::shared_ptr<platform::ViewController> root);

    void pushViewController_animated(std::shared_ptr<platform::ViewController> controller, bool animated);
    const std::vector<std::shared_ptr<platform::ViewController>>& viewControllers() const { return m_controllers; }
    std::shared_ptr<platform::ViewController> topViewController() const;

    SHRBarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(SHRBarStyle style) { m_barStyle = style; }

    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

private:
    std::vector<std::shared_ptr<platform::ViewController>> m_controllers;
    SHRBarStyle m_barStyle;
};
