/*
 * Runs the document text style picker: a grouped table of hand-built cells for the default-style
 * switch, the size control, the font, the colour and an apply row, laid out in three sections when
 * the view loads. Choices made here or in the pushed font and colour lists update the selected
 * font and colour, and reach the delegate only as messages it says it implements. Turning the
 * switch on dims and locks the option rows; the apply row hands the current choice to the delegate
 * as the new default, resets to the device default and finishes.
 */
#include "editor/TSTextStylePickerViewController.h"

#include "editor/TSColourBlockView.h"
#include "editor/TSUpDownControl.h"
#include "views/ViewNoise.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"

#include <cmath>
#include <utility>

using namespace platform;

namespace {

using PickerMessage = TSTextStylePickerViewControllerDelegate::Message;

// Width of every hand-built cell; each row keeps its own height, which the table reads back
// through the height callback.
constexpr double kRowWidth = 300;
constexpr double kRowHeight = 44;
// Taller so the size row fits the 56-point-high up/down control.
constexpr double kSizeRowHeight = 70;
// Alpha for the rows locked while the default style is on.
constexpr double kDimmedAlpha = 0.4;

bool isPadDevice()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

// Made without a reuse identifier: each cell is built once and held in the outlets, never
// dequeued.
std::shared_ptr<TableViewCell> makeCell(TableViewCellStyle style, const std::string& text, double height = kRowHeight)
{
    auto cell = TableViewCell::create(style, std::string());
    cell->setFrame(Rect(0, 0, kRowWidth, height));
    cell->contentView()->setFrame(cell->bounds());
    cell->textLabel()->setText(text);
    return cell;
}

// A view kept against the right edge of a cell's content.
void addOnTheRight(TableViewCell& cell, const std::shared_ptr<View>& view, Size size)
{
    Rect content = cell.contentView()->bounds();
    // E.g. in a 300 by 70 content view with a size of 110 by 56, y is round(14 / 2) = 7 and x is
    // 300 minus the margin minus 110.
    view->setFrame(Rect(
        content.width() - TableViewCell::kMargin - size.width, std::round((content.height() - size.height) / 2), size.width, size.height));
    // Flexible left, top and bottom margins keep the view against the right edge and centred
    // vertically when the cell resizes.
    view->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin);
    cell.contentView()->addSubview(view);
}

}

// Grouped style, with the font starting at this device's default.
TSTextStylePickerViewController::TSTextStylePickerViewController()
    : TableViewController(TableViewStyle::Grouped),
      m_selectedFont(deviceDefaultFont())
{
}

std::shared_ptr<TSTextStylePickerViewController> TSTextStylePickerViewController::textStylePickerViewController()
{
    return std::make_shared<TSTextStylePickerViewController>();
}

Font TSTextStylePickerViewController::deviceDefaultFont()
{
    // A pad gets "AmericanTypewriter" at 20 points, any other device "Verdana" at 14;
    // replaceDefaultSettings resets to this as well.
    return isPadDevice() ? Font("AmericanTypewriter", 20) : Font("Verdana", 14);
}

// ---- The picker's interface ----

void TSTextStylePickerViewController::loadView()
{
    // The cells are built once the table view exists and before viewDidLoad, which reads the
    // outlets and sets the size limits on the control.
    TableViewController::loadView();
    buildCells();
}

void TSTextStylePickerViewController::buildCells()
{
    // Controls reach the picker only through this weak reference, so they do not keep it alive,
    // and an action arriving after the picker is gone does nothing.
    std::weak_ptr<TSTextStylePickerViewController> weak = sharedAs<TSTextStylePickerViewController>();
    // Turns a member function into a control action that calls it on the picker if the picker
    // still exists.
    auto action = [weak](void (TSTextStylePickerViewController::*method)()) {
        return [weak, method](Control&) {
            if (auto self = weak.lock())
                ((*self).*method)();
        };
    };
    auto& o = m_outlets;

    o.defaultSettingsCell = makeCell(TableViewCellStyle::Default, "Default Style");
    o.defaultSettingsCell->setSelectionStyle(TableViewCellSelectionStyle::None);
    o.defaultSettingsSwitch = std::make_shared<Switch>();
    o.defaultSettingsSwitch->addTarget(
        weak, "defaultTextSettingsAction:", action(&TSTextStylePickerViewController::defaultTextSettingsAction), ControlEventValueChanged);
    o.defaultSettingsCell->setAccessoryView(o.defaultSettingsSwitch);
    // The switch and the size control show no words of their own: a screen reader says
    // their row's.
    setAccessibleName(*o.defaultSettingsSwitch, "Default Style");

    o.sizeCell = makeCell(TableViewCellStyle::Default, "Size", kSizeRowHeight);
    o.sizeCell->setSelectionStyle(TableViewCellSelectionStyle::None);
    o.fontSizeControl = std::make_shared<TSUpDownControl>();
    o.fontSizeControl->addTarget(
        weak, "fontSizeValueChanged:", action(&TSTextStylePickerViewController::fontSizeValueChanged), ControlEventValueChanged);
    addOnTheRight(*o.sizeCell, o.fontSizeControl, Size { 110, 56 });
    Accessibility size;
    size.name = "Font size";
    size.description = "The upper half makes the text larger, the lower half smaller";
    setAccessibility(*o.fontSizeControl, std::move(size));

    o.fontCell = makeCell(TableViewCellStyle::Value1, "Font");
    o.fontNameLabel = o.fontCell->detailTextLabel();
    o.fontCell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);

    o.colourCell = makeCell(TableViewCellStyle::Default, "Color");
    o.colourView = std::make_shared<TSColourBlockView>();
    addOnTheRight(*o.colourCell, o.colourView, Size { 80, 28 });
    o.colourCell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);

    o.bgcolourCell = makeCell(TableViewCellStyle::Default, "Background Color");
    o.bgcolourCell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);

    o.applyAsDefaultCell = makeCell(TableViewCellStyle::Default, "Apply Default Style");
    o.applyAsDefaultCell->textLabel()->setTextAlignment(TextAlignment::Center);

    // Made here but shown only on devices other than a pad, by showDoneButton.
    o.doneButtonItem = BarButtonItem::withSystemItem(BarButtonSystemItem::Done);
    o.doneButtonItem->setStyle(BarButtonItemStyle::Done);
    o.doneButtonItem->setAction(weak, "doneAction:", [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->doneAction();
    });
}

void TSTextStylePickerViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    setTitle("Document Text Style");
    // The limits are set before updateFontColourSelections puts the selected size into the
    // control.
    m_outlets.fontSizeControl->setMinimumAllowedValue(kMinimumSize);
    m_outlets.fontSizeControl->setMaximumAllowedValue(kMaximumSize);
    updateFontColourSelections();
    // Three sections: the switch; then size, font and colour; then the apply row. cellAt reads
    // this for every row.
    m_tableLayout = {
        { m_outlets.defaultSettingsCell },
        { m_outlets.sizeCell, m_outlets.fontCell, m_outlets.colourCell },
        { m_outlets.applyAsDefaultCell },
    };
    // A pad gets a fixed popover size; other devices get the Done button instead.
    if (isPadDevice())
        setContentSizeForViewInPopover(kContentSize);
    else
        showDoneButton();
    applyNoise(*view());
}

void TSTextStylePickerViewController::viewDidUnload()
{
    TableViewController::viewDidUnload();
    // Dropping the outlets frees the cells along with the view; loadView builds new ones on the
    // next load.
    m_outlets = Outlets {};
    m_tableLayout.clear();
}

void TSTextStylePickerViewController::showDoneButton()
{
    navigationItem()->setRightBarButtonItem(m_outlets.doneButtonItem);
}

// ---- Table ----

std::shared_ptr<TableViewCell> TSTextStylePickerViewController::cellAt(const IndexPath& indexPath) const
{
    // An out-of-range section or row gives no cell, which also covers the empty layout before the
    // view loads or after it unloads.
    if (indexPath.section < 0 || static_cast<std::size_t>(indexPath.section) >= m_tableLayout.size())
        return nullptr;
    const auto& rows = m_tableLayout[static_cast<std::size_t>(indexPath.section)];
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= rows.size())
        return nullptr;
    return rows[static_cast<std::size_t>(indexPath.row)];
}

std::optional<int> TSTextStylePickerViewController::numberOfSectionsInTableView(TableView&)
{
    return static_cast<int>(m_tableLayout.size());
}

int TSTextStylePickerViewController::tableView_numberOfRowsInSection(TableView&, int section)
{
    if (section < 0 || static_cast<std::size_t>(section) >= m_tableLayout.size())
        return 0;
    return static_cast<int>(m_tableLayout[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<TableViewCell> TSTextStylePickerViewController::tableView_cellForRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    return cellAt(indexPath);
}

std::optional<double> TSTextStylePickerViewController::tableView_heightForRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto cell = cellAt(indexPath);
    // A row's height is its cell's frame height, 44 or 70 for the size row; without a cell the
    // height is left to the table.
    return cell ? std::optional<double>(cell->frame().height()) : std::nullopt;
}

void TSTextStylePickerViewController::tableView_willDisplayCell_forRowAtIndexPath(TableView&, TableViewCell& cell, const IndexPath&)
{
    // The colour block is refreshed whenever any row is shown.
    if (m_outlets.colourView)
        m_outlets.colourView->setColour(m_selectedTextColour);
    if (&cell == m_outlets.defaultSettingsCell.get()) {
        m_outlets.defaultSettingsSwitch->setOn(m_defaultSettingsSwitchValue);
    } else {
        // With the default style on, every row but the switch's is dimmed, takes no touches and
        // loses its disclosure arrow.
        cell.contentView()->setAlpha(m_defaultSettingsSwitchValue ? kDimmedAlpha : 1.0);
        cell.setUserInteractionEnabled(!m_defaultSettingsSwitchValue);
        if (m_defaultSettingsSwitchValue)
            cell.setAccessoryType(TableViewCellAccessoryType::None);
    }
    // Repeated for each row shown, as in viewDidLoad.
    if (isPadDevice())
        setContentSizeForViewInPopover(kContentSize);
    else
        showDoneButton();
}

std::optional<IndexPath> TSTextStylePickerViewController::tableView_willSelectRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto cell = cellAt(indexPath);
    // The size and switch rows are worked through their controls, so the rows themselves cannot be
    // selected.
    if (cell == m_outlets.sizeCell || cell == m_outlets.defaultSettingsCell)
        return std::nullopt;
    return indexPath;
}

void TSTextStylePickerViewController::tableView_didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    auto cell = cellAt(indexPath);
    // The pushed lists report back to this picker through their weak delegates.
    auto self = sharedAs<TSTextStylePickerViewController>();
    auto navigation = navigationController();
    if (cell == m_outlets.fontCell) {
        auto fonts = std::make_shared<TSFontSelectTableViewController>();
        fonts->setDelegate(std::static_pointer_cast<TSFontSelectTableViewControllerDelegate>(self));
        fonts->setSelectedFont(m_selectedFont);
        if (navigation)
            navigation->pushViewController_animated(fonts, true);
    } else if (cell == m_outlets.colourCell || cell == m_outlets.bgcolourCell) {
        auto colours = std::make_shared<TSColourSelectTableViewController>();
        colours->setDelegate(std::static_pointer_cast<TSColourSelectTableViewControllerDelegate>(self));
        // The list opens checked on the text colour, and its choice comes back to
        // colourSelectTableViewController_didSelectColour.
        colours->setSelectedColour(m_selectedTextColour);
        if (navigation)
            navigation->pushViewController_animated(colours, true);
    } else if (cell == m_outlets.applyAsDefaultCell) {
        replaceDefaultSettings();
        // The apply row acts like a button: its highlight is cleared once it has acted.
        tableView.deselectRowAtIndexPath_animated(indexPath, true);
    }
}

// ---- Choices ----

void TSTextStylePickerViewController::fontSelectTableViewController_didSelectFont(TSFontSelectTableViewController&, const Font& font)
{
    m_selectedFont = font;
    if (m_outlets.fontNameLabel)
        m_outlets.fontNameLabel->setText(font.name());
    notifyDelegateSelectedFontChanged();
}

void TSTextStylePickerViewController::colourSelectTableViewController_didSelectColour(
    TSColourSelectTableViewController&, const Color& colour)
{
    m_selectedTextColour = colour;
    if (m_outlets.colourView)
        m_outlets.colourView->setColour(colour);
    notifyDelegateSelectedTextColorChanged();
}

void TSTextStylePickerViewController::fontSizeValueChanged()
{
    // Keeps the face and takes the control's value as the new point size.
    m_selectedFont = Font(m_selectedFont.name(), m_outlets.fontSizeControl->value());
    notifyDelegateSelectedFontChanged();
}

void TSTextStylePickerViewController::notifyDelegateSelectedFontChanged()
{
    auto listener = delegate();
    // Only a message the delegate declares it implements is sent; any other is skipped silently.
    if (listener && listener->textStylePickerDelegateImplements(PickerMessage::userSelectedFont))
        listener->textStylePickerViewController_userSelectedFont(*this, m_selectedFont);
}

void TSTextStylePickerViewController::notifyDelegateSelectedTextColorChanged()
{
    auto listener = delegate();
    if (listener && listener->textStylePickerDelegateImplements(PickerMessage::userSelectedTextColor))
        listener->textStylePickerViewController_userSelectedTextColor(*this, m_selectedTextColour);
}

void TSTextStylePickerViewController::updateFontColourSelections()
{
    if (m_outlets.fontNameLabel)
        m_outlets.fontNameLabel->setText(m_selectedFont.name());
    if (m_outlets.fontSizeControl) {
        // The point size is truncated to whole points for the control: e.g. 14.5 shows as 14.
        m_outlets.fontSizeControl->setValue(static_cast<int>(m_selectedFont.pointSize()));
        m_outlets.fontSizeControl->setNeedsDisplay();
    }
}

void TSTextStylePickerViewController::defaultTextSettingsAction()
{
    // The value is stored so that rows shown later, in willDisplayCell, match the switch.
    m_defaultSettingsSwitchValue = m_outlets.defaultSettingsSwitch->isOn();
    auto listener = delegate();
    if (m_defaultSettingsSwitchValue) {
        if (listener && listener->textStylePickerDelegateImplements(PickerMessage::selectedDefaultStyle))
            listener->textStylePickerViewControllerSelectedDefaultStyle(*this);
        disableTextOptionCells();
    } else {
        if (listener && listener->textStylePickerDelegateImplements(PickerMessage::selectedCustomStyle))
            listener->textStylePickerViewControllerSelectedCustomStyle(*this);
        enableTextOptionCells();
    }
    updateFontColourSelections();
}

void TSTextStylePickerViewController::setOptionCellsEnabled(bool enabled)
{
    // The alpha and enabling changes share one animation, so the rows fade together.
    Animation::beginAnimations();
    for (auto& cell : { m_outlets.sizeCell, m_outlets.fontCell, m_outlets.colourCell }) {
        if (!cell)
            continue;
        cell->setUserInteractionEnabled(enabled);
        cell->contentView()->setAlpha(enabled ? 1.0 : kDimmedAlpha);
        // The size row never gets a disclosure arrow; font and colour get theirs back only when
        // enabled.
        bool disclosure = enabled && cell != m_outlets.sizeCell;
        cell->setAccessoryType(disclosure ? TableViewCellAccessoryType::DisclosureIndicator : TableViewCellAccessoryType::None);
    }
    if (auto& apply = m_outlets.applyAsDefaultCell) {
        // The apply cell is dimmed as a whole, not just its content view.
        apply->setAlpha(enabled ? 1.0 : kDimmedAlpha);
        apply->setUserInteractionEnabled(enabled);
    }
    Animation::commitAnimations();
}

void TSTextStylePickerViewController::enableTextOptionCells()
{
    setOptionCellsEnabled(true);
}

void TSTextStylePickerViewController::disableTextOptionCells()
{
    setOptionCellsEnabled(false);
}

void TSTextStylePickerViewController::replaceDefaultSettings()
{
    // Keeps the picker alive until this method returns, even if the delegate drops its last
    // reference during the calls below.
    auto keepAlive = sharedAs<TSTextStylePickerViewController>();
    auto listener = delegate();
    // The delegate gets the choice before it is reset below.
    if (listener && listener->textStylePickerDelegateImplements(PickerMessage::replaceDefaultStyleWithFont_textColor))
        listener->textStylePickerViewController_replaceDefaultStyleWithFont_textColor(*this, m_selectedFont, m_selectedTextColour);
    // Once the choice is handed on, the picker returns to the device default font and black, then
    // finishes as if Done had been tapped.
    m_selectedFont = deviceDefaultFont();
    if (m_outlets.fontSizeControl) {
        m_outlets.fontSizeControl->setValue(static_cast<int>(m_selectedFont.pointSize()));
        m_outlets.fontSizeControl->setNeedsDisplay();
    }
    if (m_outlets.fontNameLabel)
        m_outlets.fontNameLabel->setText(m_selectedFont.name());
    m_selectedTextColour = Color::black();
    if (m_outlets.colourView)
        m_outlets.colourView->setColour(m_selectedTextColour);
    doneAction();
}

void TSTextStylePickerViewController::doneAction()
{
    // Done is reported only if the delegate implements it; the picker itself closes nothing here.
    auto listener = delegate();
    if (listener && listener->textStylePickerDelegateImplements(PickerMessage::isDone))
        listener->textStylePickerViewControllerIsDone(*this);
}
