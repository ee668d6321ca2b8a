#pragma once

// SHRCustomShareMenu: the share menu in the application's look: the sharing background
// behind a clear table without separator lines.

#include "sharing/SHRShareMenu.h"

class SHRCustomShareMenu : public SHRShareMenu {
public:
    static std::shared_ptr<SHRCustomShareMenu> make() { return std::make_shared<SHRCustomShareMenu>(); }
    void viewDidLoad() override;
};
