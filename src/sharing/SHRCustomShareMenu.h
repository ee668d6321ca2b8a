#pragma once

// SHRCustomShareMenu: the share menu in the application's look: the sharing background
// behind a clear table without separator lines. As the delegate of an action sheet it
// lays the same picture under the sheet's buttons.

#include "platform/ui/ActionSheet.h"
#include "sharing/SHRShareMenu.h"

class SHRCustomShareMenu : public SHRShareMenu, public platform::ActionSheetDelegate {
public:
    static std::shared_ptr<SHRCustomShareMenu> make() { return std::make_shared<SHRCustomShareMenu>(); }
    void viewDidLoad() override;
    void willPresentActionSheet(platform::ActionSheet& sheet) override;
};
