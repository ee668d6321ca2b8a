#pragma once

// SHRNavigationController: the stack of screens inside one sharing screen (a sharer with
// its forms pushed into it, or a single form). The sharing core presents only these, and
// each reports its disappearance to the core. A bar across the top shows the title and
// the two buttons of the screen on top of the stack, when that screen names them.

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class BarButtonItem;
class Toolbar;
}
enum class SHRBarStyle;

struct SHRNavigationItem {
    std::string title;
    std::shared_ptr<platform::BarButtonItem> leftBarButtonItem;
    std::shared_ptr<platform::BarButtonItem> rightBarButtonItem;
};

// A screen that puts a title and buttons on the bar above it.
class SHRNavigationItemSource {
public:
    virtual ~SHRNavigationItemSource() = default;
    virtual SHRNavigationItem navigationItem() = 0;
};

class SHRNavigationController : public platform::ViewController {
public:
    SHRNavigationController();
    static std::shared_ptr<SHRNavigationController> withRoot(std::shared_ptr<platform::ViewController> root);

    void pushViewController_animated(std::shared_ptr<platform::ViewController> controller, bool animated);
    const std::vector<std::shared_ptr<platform::ViewController>>& viewControllers() const { return m_controllers; }
    std::shared_ptr<platform::ViewController> topViewController() const;

    SHRBarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(SHRBarStyle style) { m_barStyle = style; }

    static constexpr double kBarHeight = 44;
    const std::shared_ptr<platform::Toolbar>& navigationBar() const { return m_bar; }

    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

private:
    // Puts the top screen under the bar, and its title and buttons on the bar.
    void showTop();

    std::shared_ptr<platform::Toolbar> m_bar;
    std::vector<std::shared_ptr<platform::ViewController>> m_controllers;
    SHRBarStyle m_barStyle;
};
