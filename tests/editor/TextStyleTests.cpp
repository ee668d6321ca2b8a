/*
 * Tests the document text style picker from the moment it opens to the choices it stores.
 * PickerFixture wraps the editor fixture in a 768×1024 key window, fires the font button's action
 * and lets the popover fade in. navigation() finds the picker's navigation controller: inside the
 * popover when there is one, otherwise as the screen's presented screen. top<>() casts that
 * controller's top screen to the type a step expects. Taps go through a touch synthesizer in
 * window coordinates and are followed by half a second on the virtual clock. stored() reads user
 * defaults and gives an empty string for a missing key. The first test walks through size, family,
 * face and colour; the second covers the default-style switch and the default row on tablet and
 * phone.
 */
#include "EditorFixture.h"

#include "editor/TSColourBlockView.h"
#include "editor/TSTextStylePickerViewController.h"
#include "editor/TSUpDownControl.h"
#include "editor/TextStylePicking.h"
#include "views/PVPopoverController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;

namespace {

// The editor in a key window with the text style picker opened by the document tool bar's
// font button.
struct PickerFixture {
    // The idiom goes to the editor fixture and decides whether the picker appears in a popover or
    // as a presented screen.
    explicit PickerFixture(DeviceIdiom idiom = DeviceIdiom::Tablet) : editor(idiom)
    {
        window->makeKeyAndVisible();
        window->addSubview(editor.screen.view());
        // The font button's action is fired directly rather than tapped, so the picker opens
        // without any layout of the tool bar.
        editor.screen.textStylePicking().outletsForBinding().changeFontSize->sendActionsForControlEvents(ControlEventTouchUpInside);
        // The popover's fade must finish before its visibility and content are checked.
        editor.env.time.advance(PVPopoverController::kFadeDuration);
    }
    ~PickerFixture() { Application::shared().reset(); }

    std::shared_ptr<NavigationController> navigation()
    {
        // When a popover exists its content is used even if that content is not a navigation
        // controller. The presented screen is tried only when there is no popover.
        if (const auto& popover = editor.screen.textStylePicking().popover())
            return std::dynamic_pointer_cast<NavigationController>(popover->contentViewController());
        return std::dynamic_pointer_cast<NavigationController>(editor.screen.presentedScreen());
    }
    template<typename Screen>
    std::shared_ptr<Screen> top()
    {
        auto nav = navigation();
        // Null when there is no navigation controller, or when the top screen is not of the
        // requested type.
        return nav ? std::dynamic_pointer_cast<Screen>(nav->topViewController()) : nullptr;
    }
    void tapAt(View& view, Point point)
    {
        TouchSynthesizer(window).tap(view.convertPointToView(point, nullptr));
        // Half a second on the virtual clock lets timed work started by the tap run before the
        // next check.
        editor.env.time.advance(0.5);
    }
    void tap(View& view) { tapAt(view, { view.bounds().midX(), view.bounds().midY() }); }
    void tapRow(TableView& table, IndexPath path)
    {
        table.layoutIfNeeded();
        // Scrolling without animation, with a layout pass before and after, gives the target row a
        // live cell even if it started off screen.
        table.scrollToRowAtIndexPath_atScrollPosition_animated(path, TableViewScrollPosition::Middle, false);
        table.layoutIfNeeded();
        auto cell = table.cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell) << path.description();
        // The tap lands at the centre of the cell's content view.
        tap(*cell->contentView());
    }
    std::string stored(const char* key) { return UserDefaults::standard().string(key).value_or(""); }

    editortest::Editor editor;
    std::shared_ptr<Window> window { std::make_shared<Window>(Rect(0, 0, 768, 1024)) };
};

}

TEST(TextStylePicker, SizeFontFaceAndColourChoicesReachTheEditorAndAreKept)
{
    PickerFixture f;
    ASSERT_TRUE(f.editor.screen.textStylePicking().popover());
    EXPECT_TRUE(f.editor.screen.textStylePicking().popover()->isPopoverVisible());
    auto picker = f.top<TSTextStylePickerViewController>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->title(), "Document Text Style");
    // The picker starts from the editor's current font, AmericanTypewriter at 20.
    EXPECT_EQ(picker->selectedFont(), Font("AmericanTypewriter", 20)) << "the picker starts from the editor's font";
    auto& outlets = picker->outlets();
    EXPECT_EQ(outlets.fontNameLabel->text(), "AmericanTypewriter");
    EXPECT_EQ(outlets.fontSizeControl->value(), 20);

    // The stepper's upper half makes the text one point larger.
    picker->tableView()->layoutIfNeeded();
    auto& stepper = *outlets.fontSizeControl;
    // A quarter of the height falls in the upper half, so the size goes from 20 to 21 and is
    // stored with six decimals.
    f.tapAt(stepper, { stepper.bounds().midX(), stepper.bounds().height() / 4 });
    EXPECT_EQ(f.editor.text().font(), Font("AmericanTypewriter", 21));
    EXPECT_EQ(f.stored("scribelFontSize"), "21.000000");

    // A family from the font list keeps the size.
    f.tapRow(*picker->tableView(), { 1, 1 });
    auto fonts = f.top<TSFontSelectTableViewController>();
    ASSERT_TRUE(fonts) << "the font row opens the family list";
    const auto& families = fonts->fontFamilyNames();
    auto verdana = std::find(families.begin(), families.end(), "Verdana");
    ASSERT_NE(verdana, families.end());
    // The family's row is its position in fontFamilyNames.
    IndexPath verdanaRow { 0, static_cast<int>(verdana - families.begin()) };
    f.tapRow(*fonts->tableView(), verdanaRow);
    EXPECT_EQ(f.editor.text().font(), Font("Verdana", 21));
    EXPECT_EQ(f.stored("scribelFontType"), "Verdana");
    fonts->tableView()->layoutIfNeeded();
    auto row = fonts->tableView()->cellForRowAtIndexPath(verdanaRow);
    ASSERT_TRUE(row);
    // The check mark is the text of the label tagged 1001 in the cell's content view. Rows that
    // are not chosen have an empty string there.
    auto check = [](TableViewCell& cell) { return std::dynamic_pointer_cast<Label>(cell.contentView()->viewWithTag(1001))->text(); };
    EXPECT_EQ(check(*row), "\u2714") << "the check mark follows the chosen family";
    ASSERT_TRUE(row->accessoryButton()) << "Verdana has several faces";

    // Its faces through the row's detail button.
    f.tap(*row->accessoryButton());
    auto faces = f.top<TSFontStyleSelectTableViewController>();
    ASSERT_TRUE(faces);
    const auto& names = faces->fontNames();
    auto bold = std::find(names.begin(), names.end(), "Verdana-Bold");
    ASSERT_NE(bold, names.end());
    f.tapRow(*faces->tableView(), { 0, static_cast<int>(bold - names.begin()) });
    EXPECT_EQ(f.editor.text().font(), Font("Verdana-Bold", 21));
    // Choosing a face also updates the family list's own selected font, not only the editor's.
    EXPECT_EQ(fonts->selectedFont(), Font("Verdana-Bold", 21)) << "the family list heard the face";
    EXPECT_EQ(outlets.fontNameLabel->text(), "Verdana-Bold");

    // A family of one face offers no face list.
    for (std::size_t i = 0; i < families.size(); ++i) {
        if (Font::fontNames(families[i]).size() != 1)
            continue;
        // The data source is asked directly for the cell, so the row does not need to be on
        // screen.
        auto cell = fonts->tableView_cellForRowAtIndexPath(*fonts->tableView(), { 0, static_cast<int>(i) });
        EXPECT_FALSE(cell->accessoryButton()) << families[i];
        break;
    }

    // Back to the picker, then a colour.
    f.navigation()->popToRootViewControllerAnimated(false);
    // Row 2 of section 1 is the colour row.
    f.tapRow(*picker->tableView(), { 1, 2 });
    auto colours = f.top<TSColourSelectTableViewController>();
    ASSERT_TRUE(colours);
    EXPECT_EQ(colours->title(), "Text Color");
    EXPECT_EQ(colours->availableColours().size(), 13u);
    // Row 5 of the 13 colours is red, which is stored as four comma-separated components with six
    // decimals each.
    f.tapRow(*colours->tableView(), { 0, 5 });
    EXPECT_EQ(f.editor.text().textColor(), Color::redColor());
    EXPECT_EQ(f.stored("scribelFontColor"), "1.000000,0.000000,0.000000,1.000000");
    EXPECT_EQ(outlets.colourView->colour(), Color::redColor());
    EXPECT_EQ(check(*colours->tableView()->cellForRowAtIndexPath({ 0, 5 })), "\u2714");
    ASSERT_TRUE(colours->tableView()->cellForRowAtIndexPath({ 0, 4 }));
    // The neighbouring row 4 must show no check mark once red is chosen.
    EXPECT_EQ(check(*colours->tableView()->cellForRowAtIndexPath({ 0, 4 })), "");
}

TEST(TextStylePicker, TheDefaultStyleSwitchAndTheDefaultRow)
{
    struct Case {
        const char* what;
        DeviceIdiom idiom;
    };
    // Each case builds a fresh fixture, and SCOPED_TRACE labels its failures with the idiom.
    for (const Case& c : { Case { "tablet", DeviceIdiom::Tablet }, Case { "phone", DeviceIdiom::Phone } }) {
        SCOPED_TRACE(c.what);
        PickerFixture f(c.idiom);
        auto picker = f.top<TSTextStylePickerViewController>();
        ASSERT_TRUE(picker);
        auto table = picker->tableView();
        table->layoutIfNeeded();
        auto& outlets = picker->outlets();
        bool tablet = c.idiom == DeviceIdiom::Tablet;
        // A right bar button item exists only when the picker is shown as a phone screen.
        EXPECT_EQ(static_cast<bool>(picker->navigationItem()->rightBarButtonItem()), !tablet) << "the phone's picker has a done button";

        // A custom colour first, so that the default row has something to undo.
        picker->colourSelectTableViewController_didSelectColour(*std::make_shared<TSColourSelectTableViewController>(), Color::blueColor());
        ASSERT_EQ(f.editor.text().textColor(), Color::blueColor());

        // The switch on: every other row is dimmed and takes no taps.
        f.tap(*outlets.defaultSettingsSwitch);
        EXPECT_TRUE(picker->defaultSettingsSwitchValue());
        for (auto& cell : { outlets.sizeCell, outlets.fontCell, outlets.colourCell }) {
            // While the switch is on, the size, font and colour cells are drawn at 0.4 alpha and
            // show no accessory.
            EXPECT_EQ(cell->contentView()->alpha(), 0.4);
            EXPECT_EQ(cell->accessoryType(), TableViewCellAccessoryType::None);
        }
        auto& stepper = *outlets.fontSizeControl;
        int size = stepper.value();
        // With the switch on, a tap on the stepper's upper half leaves the value unchanged.
        f.tapAt(stepper, { stepper.bounds().midX(), stepper.bounds().height() / 4 });
        EXPECT_EQ(stepper.value(), size);
        // Neither tap pushes a screen or closes the picker, and the custom blue stays.
        f.tapRow(*table, { 1, 1 });
        f.tapRow(*table, { 2, 0 });
        EXPECT_EQ(f.top<TSTextStylePickerViewController>(), picker) << "neither the font row nor the default row answered";
        EXPECT_EQ(f.editor.text().textColor(), Color::blueColor());

        // Off again: the picker's font goes back to the editor, and only its face is kept.
        UserDefaults::standard().set("scribelFontSize", "33");
        f.tap(*outlets.defaultSettingsSwitch);
        EXPECT_FALSE(picker->defaultSettingsSwitchValue());
        EXPECT_EQ(outlets.fontCell->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
        // Once the switch is off, only the font cell gets its disclosure indicator back.
        EXPECT_EQ(outlets.sizeCell->accessoryType(), TableViewCellAccessoryType::None);
        EXPECT_EQ(f.stored("scribelFontType"), picker->selectedFont().name());
        EXPECT_EQ(f.stored("scribelFontSize"), "33");

        // The default row: the device's style in black, kept, and the picker closes.
        f.tapRow(*table, { 2, 0 });
        Font expected = tablet ? Font("AmericanTypewriter", 20) : Font("Verdana", 14);
        EXPECT_EQ(f.editor.text().font(), expected);
        EXPECT_EQ(f.editor.text().textColor(), Color::black());
        EXPECT_EQ(f.stored("scribelFontSize"), tablet ? "20" : "14");
        EXPECT_EQ(f.stored("scribelFontType"), expected.name());
        EXPECT_EQ(f.stored("scribelFontColor"), "0.000000,0.000000,0.000000,1.000000");
        // On a tablet the popover is hidden and no longer holds a view. On a phone the presented
        // screen is gone and the picker's view has left the window.
        if (tablet) {
            EXPECT_FALSE(f.editor.screen.textStylePicking().popover()->isPopoverVisible());
            EXPECT_FALSE(f.editor.screen.textStylePicking().popover()->view());
        } else {
            EXPECT_FALSE(f.editor.screen.presentedScreen()) << "the phone's picker screen has gone";
            EXPECT_FALSE(picker->view()->window());
        }
    }
}
