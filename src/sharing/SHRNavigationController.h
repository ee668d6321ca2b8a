#pragma once

// SHRNavigationController: the stack of screens inside one sharing screen (a sharer with
// its forms pushed into it, or a single form or menu) under a bar with the top screen's
// title and buttons. The sharing core presents only these, and each reports its
// disappearance to the core.

#include "platform/ui/NavigationController.h"

#include <memory>

enum class SHRBarStyle;

class SHRNavigationController : public platform::NavigationController {
public:
    SHRNavigationController();
    static std::shared_ptr<SHRNavigationController> withRoot(std::shared_ptr<platform::ViewController> root);

    SHRBarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(SHRBarStyle style) { m_barStyle = style; }

    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

private:
    SHRBarStyle m_barStyle;
};
