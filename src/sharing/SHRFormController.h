#pragma once

// SHRFormController: the form engine of every login and share form, a grouped table whose
// rows are labelled fields (text, password or switch). Rows show in reusable cells: a value
// typed into a cell is kept under its key when the cell is reused for another row, so the
// values read back whole. The delegate chooses two actions: validate (the right-hand button
// or the keyboard's Done key) and save (the delegate calls saveForm once it accepts the
// input; the form then closes).

#include "platform/foundation/Value.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "sharing/SHRFormFieldSettings.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class Label;
class Switch;
class TableView;
}
class SHRFormController;
class SHRFormTable;

enum class SHRTableStyle { Plain, Grouped };

class SHRFormFieldCell : public platform::View {
public:
    static constexpr double kFieldHeight = 25;
    static constexpr double kSwitchWidth = 94;
    static constexpr double kSwitchHeight = 27;

    explicit SHRFormFieldCell(std::weak_ptr<SHRFormController> form);

    const std::optional<SHRFormFieldSettings>& settings() const { return m_settings; }
    void setSettings(SHRFormFieldSettings settings);
    void setLabelWidth(double width)
    {
        m_labelWidth = width;
        setNeedsLayout();
    }
    double labelWidth() const { return m_labelWidth; }
    const std::shared_ptr<platform::Label>& textLabel() const { return m_label; }

    std::shared_ptr<platform::TextField> getTextField();
    const std::shared_ptr<platform::Switch>& toggle() const { return m_toggle; }
    void setValue(std::optional<std::string> value);
    std::optional<std::string> getValue() const;
    void setSelected_animated(bool selected, bool animated);
    void layoutSubviews() override;

private:
    std::weak_ptr<SHRFormController> m_form;
    std::optional<SHRFormFieldSettings> m_settings;
    double m_labelWidth { 0 };
    std::shared_ptr<platform::Label> m_label;
    std::shared_ptr<platform::TextField> m_textField;
    std::shared_ptr<platform::Switch> m_toggle;
    std::optional<std::string> m_tmpValue;
};

class SHRFormController : public platform::ViewController, public platform::TextFieldDelegate {
public:
    using Action = std::function<void(SHRFormController&)>;
    struct Section {
        std::vector<SHRFormFieldSettings> rows;
        std::optional<std::string> header;
        std::optional<std::string> footer;
    };

    static std::shared_ptr<SHRFormController> initWithStyle_title_rightButtonTitle(
        SHRTableStyle style, std::optional<std::string> title, std::string rightButtonTitle);
    SHRFormController(SHRTableStyle style, std::optional<std::string> title, std::string rightButtonTitle);

    // The delegate's two actions; `owner` keeps the delegate alive while the form is.
    void setDelegate(std::shared_ptr<void> owner, Action validate, Action save);
    bool autoSelect { false };

    void addSection_header_footer(
        std::vector<SHRFormFieldSettings> rows, std::optional<std::string> header, std::optional<std::string> footer);
    const std::vector<Section>& sections() const { return m_sections; }
    double labelWidth() const { return m_labelWidth; }
    const std::string& rightButtonTitle() const { return m_rightButtonTitle; }
    SHRTableStyle style() const { return m_style; }

    platform::Dictionary formValues() { return formValuesForSection(0); }
    platform::Dictionary formValuesForSection(std::size_t section);

    void validateForm();
    void saveForm();
    void cancel();
    void close();

    // The table: a row is shown in a cell, and a cell scrolled away is free for reuse.
    std::size_t numberOfSectionsInTableView() const { return m_sections.size(); }
    std::size_t tableView_numberOfRowsInSection(std::size_t section) const;
    std::shared_ptr<SHRFormFieldCell> tableView_cellForRowAtIndexPath(std::size_t section, std::size_t row);
    void tableView_didEndDisplayingRow(std::size_t section, std::size_t row);
    std::shared_ptr<SHRFormFieldCell> cellForRowAtIndexPath(std::size_t section, std::size_t row) const;
    std::optional<std::string> tableView_titleForHeaderInSection(std::size_t section) const;
    std::optional<std::string> tableView_titleForFooterInSection(std::size_t section) const;

    std::optional<bool> textFieldShouldReturn(platform::TextField&) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;

    // On screen: a grouped table whose rows hold the field cells.
    const std::shared_ptr<platform::TableView>& tableView() const { return m_tableView; }
    // The field cell a row shows on screen; the application's look styles it.
    virtual std::shared_ptr<SHRFormFieldCell> displayCellForRow(std::size_t section, std::size_t row)
    {
        return tableView_cellForRowAtIndexPath(section, row);
    }
    virtual std::optional<double> footerHeightForSection(std::size_t) const { return std::nullopt; }
    virtual std::shared_ptr<platform::View> footerViewForSection(std::size_t) const { return nullptr; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    using IndexPath = std::pair<std::size_t, std::size_t>;

    SHRTableStyle m_style;
    std::string m_rightButtonTitle;
    std::vector<Section> m_sections;
    std::map<std::string, std::string> m_values;
    double m_labelWidth { 0 };
    std::weak_ptr<platform::TextField> m_activeField;
    std::shared_ptr<void> m_delegateOwner;
    Action m_validate;
    Action m_save;
    std::map<IndexPath, std::shared_ptr<SHRFormFieldCell>> m_visibleCells;
    std::vector<std::shared_ptr<SHRFormFieldCell>> m_reusableCells;
    std::shared_ptr<platform::TableView> m_tableView;
    std::shared_ptr<SHRFormTable> m_table;
};
