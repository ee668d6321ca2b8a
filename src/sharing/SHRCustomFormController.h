/*
 * Declares the styled form controller with its colours and footer height, and points the base
 * form's display hooks at its styling methods. displayCellForRow, footerHeightForSection and
 * footerViewForSection override the hooks the form's table asks through, so every cell, footer
 * height and footer view the table receives comes from the styled versions. make builds it with
 * the same arguments as the inherited constructor.
 */
#pragma once

// SHRCustomFormController: the application's look for the login and share forms: the
// sharing background behind the table, grey separators and cells, and centred grey footers.

#include "platform/graphics/Color.h"
#include "sharing/SHRFormController.h"

class SHRCustomFormController : public SHRFormController {
public:
    using SHRFormController::SHRFormController;
    // Returns a shared_ptr because the base form hands out shared and weak pointers to itself.
    static std::shared_ptr<SHRCustomFormController> make(
        SHRTableStyle style, std::optional<std::string> title, std::string rightButtonTitle)
    {
        return std::make_shared<SHRCustomFormController>(style, std::move(title), std::move(rightButtonTitle));
    }

    static constexpr double kFooterHeight = 50;
    // Grey levels are given on a 0 to 255 scale and divided by 255.
    static platform::Color separatorColor() { return platform::Color::grey(155.0 / 255, 1); }
    static platform::Color cellBackgroundColor() { return platform::Color::grey(215.0 / 255, 1); }

    void viewDidLoad() override;
    double tableView_heightForFooterInSection(std::size_t section) const;
    std::shared_ptr<platform::View> tableView_viewForFooterInSection(std::size_t section) const;
    std::shared_ptr<SHRFormFieldCell> styledCellForRowAtIndexPath(std::size_t section, std::size_t row);

    std::shared_ptr<SHRFormFieldCell> displayCellForRow(std::size_t section, std::size_t row) override
    {
        return styledCellForRowAtIndexPath(section, row);
    }
    // A section without footer text reports an explicit height of 0 rather than no value.
    std::optional<double> footerHeightForSection(std::size_t section) const override { return tableView_heightForFooterInSection(section); }
    std::shared_ptr<platform::View> footerViewForSection(std::size_t section) const override
    {
        return tableView_viewForFooterInSection(section);
    }
};
