/*
 * Runs a table form driven by field settings: sections of rows, one field cell per shown row with
 * a pool of spare cells, and an adapter that feeds the platform table. The adapter holds the
 * controller weakly, asks it for counts, titles and cells, and reports a row that a table cell
 * leaves so its field cell goes back to the pool. Values live in the cells while shown and in
 * m_values after a cell leaves its row, and formValuesForSection merges both. The Done button and
 * the Return key run the validate action; saveForm runs the save action and then close, which
 * blanks passwords before the form is hidden.
 */
#include "sharing/SHRFormController.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "sharing/SHR.h"

#include <algorithm>
#include <cmath>

using namespace platform;

// MARK: Cells

SHRFormFieldCell::SHRFormFieldCell(std::weak_ptr<SHRFormController> form) : View(Rect(0, 0, 320, 44)), m_form(std::move(form))
{
    m_label = Label::create(Rect(10, 0, 100, 44));
    // The label is made here and joins the cell in setSettings.
    m_label->setTextColor(Color::black());
}

void SHRFormFieldCell::setSettings(SHRFormFieldSettings settings)
{
    // Subviews join once the cell is owned; the constructor cannot add them.
    if (!m_label->superview())
        addSubview(m_label);
    m_label->setText(settings.label);
    m_settings = std::move(settings);
    // layoutSubviews runs at once rather than on the next layout pass, so the toggle or text field
    // exists before setValue is called.
    setNeedsLayout();
    layoutSubviews();
}

std::shared_ptr<TextField> SHRFormFieldCell::getTextField()
{
    if (!m_textField) {
        // Made with zero width; layoutSubviews gives it its real frame.
        m_textField = TextField::create(Rect(0, 0, 0, kFieldHeight));
        m_textField->setReturnKeyType(ReturnKeyType::Done);
        m_textField->setFont(Font::systemFont(17));
        m_textField->setTextColor(Color::darkGrayColor());
        m_textField->setAutocapitalizationType(AutocapitalizationType::None);
        m_textField->setAutocorrectionType(AutocorrectionType::No);
        // The form becomes the field's delegate, so Return and the start of editing reach
        // textFieldShouldReturn and textFieldDidBeginEditing.
        if (auto form = m_form.lock())
            m_textField->setDelegate(form->sharedAs<SHRFormController>());
        addSubview(m_textField);
        // A screen reader names the field by the label beside it.
        Accessibility named;
        named.labelledBy = m_label;
        setAccessibility(*m_textField, std::move(named));
        // A value given before the field existed is applied now from m_tmpValue.
        if (m_tmpValue)
            m_textField->setText(*m_tmpValue);
    }
    return m_textField;
}

void SHRFormFieldCell::setValue(std::optional<std::string> value)
{
    // Kept even without settings, so a toggle or text field made later starts from it.
    m_tmpValue = value;
    if (!m_settings)
        return;
    if (m_settings->type == SHRFormFieldType::Switch) {
        // A missing toggle is fine, since layoutSubviews reads m_tmpValue when it makes one; only
        // exactly "1" turns it on, so "yes" or "true" leave it off.
        if (m_toggle)
            m_toggle->setOn(value == std::optional<std::string>("1"), false);
    } else {
        // Text rows make their field if needed; no value becomes an empty string.
        getTextField()->setText(value.value_or(std::string()));
    }
}

std::optional<std::string> SHRFormFieldCell::getValue() const
{
    if (!m_settings)
        return std::nullopt;
    // Switches read as "1" or "0"; a control not yet made gives no value, so the form falls back
    // to the kept value.
    if (m_settings->type == SHRFormFieldType::Switch)
        return m_toggle ? std::optional<std::string>(m_toggle->isOn() ? "1" : "0") : std::nullopt;
    return m_textField ? std::optional<std::string>(m_textField->text()) : std::nullopt;
}

void SHRFormFieldCell::setSelected_animated(bool selected, bool)
{
    // Switch rows have no text field and ignore selection; selecting a text row gives its field
    // the keyboard.
    if (!m_textField)
        return;
    if (selected)
        m_textField->becomeFirstResponder();
    else
        m_textField->resignFirstResponder();
}

void SHRFormFieldCell::layoutSubviews()
{
    if (!m_settings)
        return;
    Rect content = bounds();
    if (m_settings->type == SHRFormFieldType::Switch) {
        if (!m_toggle) {
            m_toggle = std::make_shared<Switch>(Rect(0, 0, kSwitchWidth, kSwitchHeight));
            addSubview(m_toggle);
            m_toggle->setOn(m_tmpValue == std::optional<std::string>("1"), false);
        }
        // Right-aligned 10 points from the edge and centred vertically.
        m_toggle->setFrame(
            Rect(content.width() - kSwitchWidth - 10, std::round(content.height() / 2 - kSwitchHeight / 2), kSwitchWidth, kSwitchHeight));
        // A cell reused from a text row drops its field here, and the text branch drops a leftover
        // toggle, so a cell only holds the control of its current type.
        if (m_textField) {
            m_textField->removeFromSuperview();
            m_textField.reset();
        }
        return;
    }
    auto field = getTextField();
    // Password rows mask the input; the same field turns back to plain text for text rows.
    field->setSecureTextEntry(m_settings->type == SHRFormFieldType::Password);
    // The field starts 24 points past the label width and ends 10 from the right; e.g. label width
    // 80 in a 320 cell gives x = 104 and width 206, two points below centre.
    field->setFrame(Rect(m_labelWidth + 24, std::round(content.height() / 2 - kFieldHeight / 2) + 2,
        content.width() - 10 - 24 - m_labelWidth, kFieldHeight));
    if (m_toggle) {
        m_toggle->removeFromSuperview();
        m_toggle.reset();
    }
    bringSubviewToFront(field);
}

// MARK: The table on screen

// The form's rows in a table: each table cell holds the field cell of the row it shows.
// A table cell that moves to another row lets the form keep the old row's value first.
class SHRFormTable : public TableViewDataSource, public TableViewDelegate {
public:
    // Holds the form weakly; every call returns empty results once the form is gone.
    explicit SHRFormTable(std::weak_ptr<SHRFormController> form) : m_form(std::move(form)) { }

    std::optional<int> numberOfSectionsInTableView(TableView&) override
    {
        auto form = m_form.lock();
        return form ? static_cast<int>(form->numberOfSectionsInTableView()) : 0;
    }

    int tableView_numberOfRowsInSection(TableView&, int section) override
    {
        auto form = m_form.lock();
        return form && section >= 0 ? static_cast<int>(form->tableView_numberOfRowsInSection(static_cast<std::size_t>(section))) : 0;
    }

    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        // All rows share one reuse identifier; highlighting is off because a tap focuses a field
        // instead.
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = TableViewCell::create(TableViewCellStyle::Default, "Cell");
            cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        }
        auto form = m_form.lock();
        if (!form)
            return cell;
        // The row this table cell showed before goes away, unless another table cell
        // shows it by now (its field cell moved there).
        if (auto before = m_rows.find(cell.get()); before != m_rows.end() && before->second != path) {
            // Only the table cell still listed as the owner of its old path reports that row as
            // ended, so a row whose field cell has already moved to another table cell is not sent
            // to the pool twice.
            auto owner = m_owners.find(before->second);
            if (owner != m_owners.end() && owner->second == cell.get()) {
                m_owners.erase(owner);
                form->tableView_didEndDisplayingRow(
                    static_cast<std::size_t>(before->second.section), static_cast<std::size_t>(before->second.row));
            }
        }
        // m_rows answers which path a table cell shows, m_owners which table cell shows a path;
        // both are set together.
        m_rows[cell.get()] = path;
        m_owners[path] = cell.get();
        // displayCellForRow is virtual, so a styled subclass supplies the field cell.
        auto field = form->displayCellForRow(static_cast<std::size_t>(path.section), static_cast<std::size_t>(path.row));
        auto content = cell->contentView();
        // Old content is cleared only when a different field cell arrives; the subviews are copied
        // first because removing them changes the list.
        if (field && field->superview() != content) {
            for (auto& old : std::vector(content->subviews()))
                old->removeFromSuperview();
            content->addSubview(field);
        }
        if (field) {
            field->setFrame(content->bounds());
            field->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        }
        return cell;
    }

    std::optional<std::string> tableView_titleForHeaderInSection(TableView&, int section) override
    {
        auto form = m_form.lock();
        return form && section >= 0 ? form->tableView_titleForHeaderInSection(static_cast<std::size_t>(section)) : std::nullopt;
    }

    std::optional<std::string> tableView_titleForFooterInSection(TableView&, int section) override
    {
        auto form = m_form.lock();
        return form && section >= 0 ? form->tableView_titleForFooterInSection(static_cast<std::size_t>(section)) : std::nullopt;
    }

    std::optional<double> tableView_heightForFooterInSection(TableView&, int section) override
    {
        auto form = m_form.lock();
        return form && section >= 0 ? form->footerHeightForSection(static_cast<std::size_t>(section)) : std::nullopt;
    }

    std::shared_ptr<View> tableView_viewForFooterInSection(TableView&, int section) override
    {
        auto form = m_form.lock();
        return form && section >= 0 ? form->footerViewForSection(static_cast<std::size_t>(section)) : nullptr;
    }

    // A tap on a row gives its text field the keyboard.
    void tableView_didSelectRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        // Deselected at once since rows show no selection; a row with no shown field cell does
        // nothing.
        table.deselectRowAtIndexPath_animated(path, false);
        auto form = m_form.lock();
        if (!form)
            return;
        if (auto field = form->cellForRowAtIndexPath(static_cast<std::size_t>(path.section), static_cast<std::size_t>(path.row)))
            field->setSelected_animated(true, false);
    }

private:
    std::weak_ptr<SHRFormController> m_form;
    // The path each table cell showed last.
    std::map<const TableViewCell*, IndexPath> m_rows;
    // The table cell that shows each path now.
    std::map<IndexPath, const TableViewCell*> m_owners;
};

// MARK: The form

std::shared_ptr<SHRFormController> SHRFormController::initWithStyle_title_rightButtonTitle(
    SHRTableStyle style, std::optional<std::string> title, std::string rightButtonTitle)
{
    return std::make_shared<SHRFormController>(style, std::move(title), std::move(rightButtonTitle));
}

SHRFormController::SHRFormController(SHRTableStyle style, std::optional<std::string> title, std::string rightButtonTitle)
    : m_style(style),
      m_rightButtonTitle(std::move(rightButtonTitle))
{
    // No title sets an empty one.
    setTitle(title.value_or(std::string()));
}

void SHRFormController::setDelegate(std::shared_ptr<void> owner, Action validate, Action save)
{
    // The owner is held strongly for as long as the actions are set.
    m_delegateOwner = std::move(owner);
    m_validate = std::move(validate);
    m_save = std::move(save);
}

void SHRFormController::addSection_header_footer(
    std::vector<SHRFormFieldSettings> rows, std::optional<std::string> header, std::optional<std::string> footer)
{
    // The label width is measured only when the first section is added; later sections use the
    // same width.
    m_sections.push_back(Section { std::move(rows), std::move(header), std::move(footer) });
    if (m_sections.size() != 1)
        return;
    double width = 0;
    for (auto& row : m_sections.front().rows) {
        // Only text and password labels count, in bold 17; e.g. labels measuring 40 and 70 give
        // 70, and switch labels are ignored.
        if (row.type == SHRFormFieldType::Text || row.type == SHRFormFieldType::Password)
            width = std::max(width, measureText(row.label, Font::boldSystemFont(17)).width);
    }
    m_labelWidth = width;
}

Dictionary SHRFormController::formValuesForSection(std::size_t section)
{
    Dictionary values;
    if (section >= m_sections.size())
        return values;
    auto& rows = m_sections[section].rows;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        auto& key = rows[row].key;
        auto cell = cellForRowAtIndexPath(section, row);
        // A shown cell counts only while it still holds this row's key; otherwise, or when it has
        // no value, the kept value is used, and a key with neither is left out.
        if (cell && cell->settings() && cell->settings()->key == key) {
            if (auto value = cell->getValue()) {
                values[key] = Value(*value);
                continue;
            }
        }
        if (auto kept = m_values.find(key); kept != m_values.end())
            values[key] = Value(kept->second);
    }
    return values;
}

void SHRFormController::validateForm()
{
    // Ends editing in the active field before the validate action runs.
    if (auto field = m_activeField.lock())
        field->resignFirstResponder();
    // `keep` holds the form alive in case the action drops the last other reference to it.
    auto keep = sharedAs<SHRFormController>();
    if (m_validate)
        m_validate(*this);
}

void SHRFormController::saveForm()
{
    // Same guard as validateForm; close runs after the save action in every case.
    auto keep = sharedAs<SHRFormController>();
    if (m_save)
        m_save(*this);
    close();
}

void SHRFormController::cancel()
{
    close();
}

void SHRFormController::close()
{
    // Passwords typed into the form do not outlive it.
    for (auto& section : m_sections) {
        for (auto& field : section.rows) {
            if (field.type == SHRFormFieldType::Password)
                m_values.erase(field.key);
        }
    }
    // Shown and pooled cells are both blanked, so a reused cell cannot bring a password back.
    for (auto& [path, cell] : m_visibleCells) {
        if (cell->settings() && cell->settings()->type == SHRFormFieldType::Password)
            cell->setValue(std::string());
    }
    for (auto& cell : m_reusableCells) {
        if (cell->settings() && cell->settings()->type == SHRFormFieldType::Password)
            cell->setValue(std::string());
    }
    // Hides the form through the current helper with animation.
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

std::size_t SHRFormController::tableView_numberOfRowsInSection(std::size_t section) const
{
    return section < m_sections.size() ? m_sections[section].rows.size() : 0;
}

std::shared_ptr<SHRFormFieldCell> SHRFormController::tableView_cellForRowAtIndexPath(std::size_t section, std::size_t row)
{
    if (section >= m_sections.size() || row >= m_sections[section].rows.size())
        return nullptr;
    // A row already shown returns its existing cell, so repeated calls do not take another cell
    // from the pool.
    if (auto shown = cellForRowAtIndexPath(section, row))
        return shown;
    std::shared_ptr<SHRFormFieldCell> cell;
    if (!m_reusableCells.empty()) {
        // The most recently pooled cell is taken first.
        cell = m_reusableCells.back();
        m_reusableCells.pop_back();
        // The value of the row the cell showed before is kept before the cell moves on.
        if (cell->settings() && !cell->settings()->key.empty()) {
            if (auto value = cell->getValue())
                m_values[cell->settings()->key] = *value;
        }
    } else {
        // A new cell gets a weak link back to the form.
        cell = std::make_shared<SHRFormFieldCell>(sharedAs<SHRFormController>());
    }
    auto& field = m_sections[section].rows[row];
    // Settings, label width, then layout, so the right control exists before the value is set.
    cell->setSettings(field);
    cell->setLabelWidth(m_labelWidth);
    cell->layoutSubviews();
    std::optional<std::string> value;
    // A kept value wins over the start value; e.g. a title edited and then scrolled away comes
    // back as edited.
    if (auto kept = m_values.find(field.key); kept != m_values.end())
        value = kept->second;
    else
        value = field.start;
    cell->setValue(value);
    // A switch with neither a kept nor a start value shows as off, "0".
    if (field.type == SHRFormFieldType::Switch && !value)
        cell->setValue("0");
    // Recorded as shown so cellForRowAtIndexPath and formValuesForSection find it.
    m_visibleCells[{ section, row }] = cell;
    return cell;
}

void SHRFormController::tableView_didEndDisplayingRow(std::size_t section, std::size_t row)
{
    auto found = m_visibleCells.find({ section, row });
    if (found == m_visibleCells.end())
        return;
    // The cell keeps its value until it is reused, when tableView_cellForRowAtIndexPath copies it
    // into m_values.
    m_reusableCells.push_back(found->second);
    m_visibleCells.erase(found);
}

std::shared_ptr<SHRFormFieldCell> SHRFormController::cellForRowAtIndexPath(std::size_t section, std::size_t row) const
{
    auto found = m_visibleCells.find({ section, row });
    return found == m_visibleCells.end() ? nullptr : found->second;
}

std::optional<std::string> SHRFormController::tableView_titleForHeaderInSection(std::size_t section) const
{
    return section < m_sections.size() ? m_sections[section].header : std::nullopt;
}

std::optional<std::string> SHRFormController::tableView_titleForFooterInSection(std::size_t section) const
{
    return section < m_sections.size() ? m_sections[section].footer : std::nullopt;
}

std::optional<bool> SHRFormController::textFieldShouldReturn(TextField&)
{
    validateForm();
    return true;
}

void SHRFormController::textFieldDidBeginEditing(TextField& field)
{
    // Held weakly so validateForm can end editing without keeping the field alive.
    m_activeField = std::dynamic_pointer_cast<TextField>(field.shared_from_this());
}

void SHRFormController::viewDidLoad()
{
    view()->setBackgroundColor(Color::black());
    // The form's style maps to a grouped or plain table.
    m_tableView = TableView::create(view()->bounds(), m_style == SHRTableStyle::Grouped ? TableViewStyle::Grouped : TableViewStyle::Plain);
    m_tableView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_tableView->setBackgroundColor(Color::clear());
    // m_table keeps the adapter alive while the controller lives; it serves as both data source
    // and delegate.
    m_table = std::make_shared<SHRFormTable>(sharedAs<SHRFormController>());
    m_tableView->setDataSource(m_table);
    m_tableView->setDelegate(m_table);
    view()->addSubview(m_tableView);

    // The bar: Cancel on the left, the button that validates on the right.
    std::weak_ptr<SHRFormController> weak = sharedAs<SHRFormController>();
    auto cancelButton = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel);
    // Both buttons capture the form weakly so the bar does not keep it alive.
    cancelButton->setAction(weak, "cancel", [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->cancel();
    });
    auto validateButton = BarButtonItem::withTitle(m_rightButtonTitle, BarButtonItemStyle::Done);
    validateButton->setAction(weak, "validateForm", [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->validateForm();
    });
    navigationItem()->setLeftBarButtonItem(cancelButton);
    navigationItem()->setRightBarButtonItem(validateButton);
}

void SHRFormController::viewDidAppear(bool)
{
    // Every row is laid out when the form shows; the first one takes the keyboard when asked.
    for (std::size_t section = 0; section < m_sections.size(); ++section) {
        // Every row gets a field cell before the reload, so the table finds them already made and
        // every row's value can be read even if it never scrolls into view.
        for (std::size_t row = 0; row < m_sections[section].rows.size(); ++row)
            tableView_cellForRowAtIndexPath(section, row);
    }
    if (m_tableView)
        m_tableView->reloadData();
    // autoSelect gives the keyboard to row 0 of section 0 only when that row has a text field.
    if (autoSelect) {
        if (auto first = cellForRowAtIndexPath(0, 0))
            first->setSelected_animated(true, false);
    }
}
