/*
 * Declares the text-style picker's table controller and the delegate interface it reports to. The
 * picker keeps the chosen font, the chosen colour and the state of the default-style switch. It
 * also keeps the cells as nested vectors. As delegate of the font and colour lists it receives
 * their picks and passes them on to its own delegate. It holds that delegate weakly, so the picker
 * never keeps its listener alive.
 */
#pragma once

// TSTextStylePickerViewController: the document's text style: a switch for the device's
// default style, then the size (a stepper), the font (a list of families and their faces)
// and the colour (a list of colours), and a row that puts the default style back. Every
// change goes to the delegate at once. While the default-style switch is on, the other
// rows are dimmed and take no touches.
//
// The picker's screens are table views on a navigation stack: the picker pushes the font
// and colour lists and hears their choices as their delegate.

#include "editor/TSColourSelectTableViewController.h"
#include "editor/TSFontSelectTableViewController.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/TableViewController.h"

#include <memory>
#include <vector>

class TSColourBlockView;
class TSTextStylePickerViewController;
class TSUpDownControl;

namespace platform {
class BarButtonItem;
class Label;
class Switch;
}

// Every message is optional: the picker asks before each one.
class TSTextStylePickerViewControllerDelegate {
public:
    // One value per callback below; the picker passes it to textStylePickerDelegateImplements to
    // ask whether that callback is wanted.
    enum class Message {
        userSelectedFont,
        userSelectedTextColor,
        replaceDefaultStyleWithFont_textColor,
        selectedDefaultStyle,
        selectedCustomStyle,
        isDone,
    };

    virtual ~TSTextStylePickerViewControllerDelegate() = default;
    // Answers false for every message by default, so a subclass must override this as well as the
    // callbacks it wants to receive.
    virtual bool textStylePickerDelegateImplements(Message) const { return false; }
    virtual void textStylePickerViewController_userSelectedFont(TSTextStylePickerViewController&, const platform::Font&) { }
    virtual void textStylePickerViewController_userSelectedTextColor(TSTextStylePickerViewController&, const platform::Color&) { }
    virtual void textStylePickerViewController_replaceDefaultStyleWithFont_textColor(
        TSTextStylePickerViewController&, const platform::Font&, const platform::Color&)
    {
    }
    virtual void textStylePickerViewControllerSelectedDefaultStyle(TSTextStylePickerViewController&) { }
    virtual void textStylePickerViewControllerSelectedCustomStyle(TSTextStylePickerViewController&) { }
    virtual void textStylePickerViewControllerIsDone(TSTextStylePickerViewController&) { }
};

// Inherits both list delegates so that the font and colour lists it pushes can hand their choices
// straight back to it.
class TSTextStylePickerViewController : public platform::TableViewController,
                                        public TSFontSelectTableViewControllerDelegate,
                                        public TSColourSelectTableViewControllerDelegate {
public:
    TSTextStylePickerViewController();
    static std::shared_ptr<TSTextStylePickerViewController> textStylePickerViewController();

    // Locks the weak pointer, so this returns an empty pointer once the delegate has been
    // destroyed; callers must check it.
    std::shared_ptr<TSTextStylePickerViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    // Takes a weak_ptr so that the picker never owns or extends the life of its delegate.
    void setDelegate(std::weak_ptr<TSTextStylePickerViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const platform::Font& selectedFont() const { return m_selectedFont; }
    // The font is moved in, while the colour is copied by value.
    void setSelectedFont(platform::Font font) { m_selectedFont = std::move(font); }
    const platform::Color& selectedTextColour() const { return m_selectedTextColour; }
    void setSelectedTextColour(platform::Color colour) { m_selectedTextColour = colour; }
    bool defaultSettingsSwitchValue() const { return m_defaultSettingsSwitchValue; }
    void setDefaultSettingsSwitchValue(bool on) { m_defaultSettingsSwitchValue = on; }
    // Outer vector is indexed by section and inner vector by row, matching the IndexPath-based
    // table callbacks declared below.
    const std::vector<std::vector<std::shared_ptr<platform::TableViewCell>>>& tableLayout() const { return m_tableLayout; }

    // The picker's own views, made with its view.
    struct Outlets {
        std::shared_ptr<platform::TableViewCell> sizeCell;
        std::shared_ptr<platform::TableViewCell> fontCell;
        std::shared_ptr<platform::TableViewCell> colourCell;
        std::shared_ptr<platform::TableViewCell> bgcolourCell;
        std::shared_ptr<platform::TableViewCell> defaultSettingsCell;
        std::shared_ptr<platform::TableViewCell> applyAsDefaultCell;
        std::shared_ptr<platform::Label> fontNameLabel;
        std::shared_ptr<TSUpDownControl> fontSizeControl;
        std::shared_ptr<platform::Switch> defaultSettingsSwitch;
        std::shared_ptr<TSColourBlockView> colourView;
        std::shared_ptr<platform::BarButtonItem> doneButtonItem;
    };
    // Read-only access to the views; they are empty until the picker's view has been made.
    const Outlets& outlets() const { return m_outlets; }

    // Actions.
    void doneAction();
    void defaultTextSettingsAction();
    void fontSizeValueChanged();
    void replaceDefaultSettings();
    void updateFontColourSelections();
    void enableTextOptionCells();
    void disableTextOptionCells();
    void notifyDelegateSelectedFontChanged();
    void notifyDelegateSelectedTextColorChanged();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    std::optional<int> numberOfSectionsInTableView(platform::TableView& tableView) override;
    int tableView_numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    std::optional<double> tableView_heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void tableView_willDisplayCell_forRowAtIndexPath(
        platform::TableView& tableView, platform::TableViewCell& cell, const platform::IndexPath& indexPath) override;
    std::optional<platform::IndexPath> tableView_willSelectRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    void fontSelectTableViewController_didSelectFont(TSFontSelectTableViewController& list, const platform::Font& font) override;
    void colourSelectTableViewController_didSelectColour(TSColourSelectTableViewController& list, const platform::Color& colour) override;

    // Font-size bounds in points; both ends are inclusive values.
    static constexpr int kMinimumSize = 8;
    static constexpr int kMaximumSize = 72;
    // A fixed 320 by 320 content size.
    static constexpr platform::Size kContentSize { 320, 320 };
    // The device's default style: the tablet's and the phone's face and size.
    static platform::Font deviceDefaultFont();

private:
    void buildCells();
    // Looks up a cell in m_tableLayout by the index path's section and row.
    std::shared_ptr<platform::TableViewCell> cellAt(const platform::IndexPath& indexPath) const;
    void showDoneButton();
    void setOptionCellsEnabled(bool enabled);

    // Weak, so a destroyed delegate simply stops receiving messages instead of dangling.
    std::weak_ptr<TSTextStylePickerViewControllerDelegate> m_delegate;
    platform::Font m_selectedFont;
    // Starts black until setSelectedTextColour seeds it from the document.
    platform::Color m_selectedTextColour { platform::Color::black() };
    // Starts off, so the option rows begin usable unless the switch is set before the view loads.
    bool m_defaultSettingsSwitchValue { false };
    std::vector<std::vector<std::shared_ptr<platform::TableViewCell>>> m_tableLayout;
    Outlets m_outlets;
};
