/*
 * Tests for buttons, segmented controls, switches, bar items, action sheets, alerts, the menu
 * controller and the ad banner. Most tests build a window, add the control and drive it with a
 * TouchSynthesizer under a virtual clock, so touches reach the control through the window as a
 * finger's would. Actions are registered with an owner object, and results are recorded into local
 * vectors or counters that the expectations read. The menu controller and the default notification
 * center are process-wide. Tests that set menu items or a first responder therefore clear them
 * before they return.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AdBanner.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

TEST(Controls, ButtonSendsTouchEventsAndShowsTheStatesTitle)
{
    // The clock lives for the whole test, so time-driven work in the controls runs under the
    // test's control rather than the wall clock's.
    testsupport::VirtualTime time;
    auto window = std::make_shared<Window>(Rect(0, 0, 500, 500));
    // The frame spans x 10 to 90 and y 10 to 50, so the point (20, 20) used below lands inside it
    // and (300, 300) lands well outside.
    auto button = Button::create(ButtonType::Custom, Rect(10, 10, 80, 40));
    window->addSubview(button);
    button->setTitle("Go", ControlStateNormal);
    button->setTitle("Going", ControlStateHighlighted);
    std::vector<std::string> events;
    // The owner whose lifetime gates delivery: once it is released, the actions registered with it
    // are not called.
    auto target = std::make_shared<int>(0);
    // Each call returns a fresh action that appends its name. The name is a string literal held by
    // pointer, so it outlives the action.
    auto record = [&](const char* name) { return [&events, name](Control&) { events.push_back(name); }; };
    button->addTarget(target, "down", record("down"), ControlEventTouchDown);
    button->addTarget(target, "up", record("up"), ControlEventTouchUpInside);
    button->addTarget(target, "exit", record("exit"), ControlEventTouchDragExit);

    TouchSynthesizer fingers(window);
    // While the finger is down the button is highlighted and shows the title set for the
    // highlighted state.
    auto touch = fingers.touchDown({ 20, 20 });
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(button->titleLabel()->text(), "Going");
    // Dragging out of the frame fires the drag-exit event. Lifting outside then fires no
    // touch-up-inside, so only "down" and "exit" are recorded.
    fingers.moveTo(touch, { 300, 300 });
    fingers.lift(touch);
    EXPECT_EQ(events, (std::vector<std::string> { "down", "exit" }));
    // After the touch ends, the title falls back to the one for the normal state.
    EXPECT_EQ(button->currentTitle(), "Go");

    events.clear();
    // A tap that starts and ends inside fires touch-down and then touch-up-inside.
    fingers.tap({ 20, 20 });
    EXPECT_EQ(events, (std::vector<std::string> { "down", "up" }));
    // Disabled buttons take no touches; gone targets hear nothing.
    button->setEnabled(false);
    // No title was set for the disabled state, yet the normal title still shows.
    EXPECT_EQ(button->currentTitle(), "Go");
    fingers.tap({ 20, 20 });
    button->setEnabled(true);
    target.reset();
    fingers.tap({ 20, 20 });
    // Still two events: neither the tap while disabled nor the tap after the owner was released
    // adds one.
    EXPECT_EQ(events.size(), 2u);
}

TEST(Controls, SegmentedControlSelectsEnabledSegmentsAndAllowsNone)
{
    testsupport::VirtualTime time;
    auto window = std::make_shared<Window>(Rect(0, 0, 500, 500));
    // Three titles share 300 points, so in this test x = 150 falls in segment 1 and x = 250 in
    // segment 2.
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string> { "Bookmarks", "Read Later", "RSS" }, Rect(0, 0, 300, 30));
    window->addSubview(segments);
    int changes = 0;
    segments->addTarget(
        {}, "changed", [&](Control&) { ++changes; }, ControlEventValueChanged);
    // A new control starts with no segment selected, reported as -1, the same value as kNoSegment.
    EXPECT_EQ(segments->selectedSegmentIndex(), -1);
    // Segment 2 is disabled, so the tap at x = 250 below leaves the selection at 1 and sends no
    // value-changed event.
    segments->setEnabled(false, 2);
    TouchSynthesizer fingers(window);
    fingers.tap({ 150, 15 });
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    fingers.tap({ 250, 15 });
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_EQ(changes, 1);
    // Selecting from code sends no value-changed event, so the count stays at 1.
    segments->setSelectedSegmentIndex(SegmentedControl::kNoSegment);
    EXPECT_EQ(segments->selectedSegmentIndex(), -1);
    EXPECT_EQ(changes, 1);

    // A new title (a counter's) or state is drawn again, nothing else changing.
    for (const auto& change : std::vector<std::function<void()>> {
             [&] { segments->setTitle("3/9", 1); }, [&] { segments->setEnabled(true, 2); }, [&] { segments->insertSegment("New", 0); } }) {
        // The display flag is cleared before each change, so needsDisplay afterwards can only come
        // from that change.
        segments->layer().markDisplayed();
        change();
        EXPECT_TRUE(segments->needsDisplay());
    }

    // The frame is given with zero size. The tap at (10, 110) must still land on the switch for it
    // to turn on.
    auto toggle = std::make_shared<Switch>(Rect(0, 100, 0, 0));
    window->addSubview(toggle);
    toggle->addTarget(
        {}, "changed", [&](Control&) { ++changes; }, ControlEventValueChanged);
    fingers.tap({ 10, 110 });
    EXPECT_TRUE(toggle->isOn());
    // The switch adds to the same counter the segments used, taking it from 1 to 2.
    EXPECT_EQ(changes, 2);
}

TEST(Controls, MomentarySegmentsShowTheTappedSegmentToTheActionEveryTime)
{
    testsupport::VirtualTime time;
    auto window = std::make_shared<Window>(Rect(0, 0, 500, 500));
    auto steps = std::make_shared<SegmentedControl>(std::vector<std::string> { "Previous", "0/0", "Next" }, Rect(0, 0, 300, 30));
    // A momentary control reports the tapped segment to the action and then shows no selection
    // again.
    steps->setMomentary(true);
    window->addSubview(steps);
    std::vector<int> seen;
    steps->addTarget(
        {}, "step", [&](Control& sender) { seen.push_back(static_cast<SegmentedControl&>(sender).selectedSegmentIndex()); },
        ControlEventValueChanged);
    TouchSynthesizer fingers(window);
    fingers.tap({ 250, 15 });
    fingers.tap({ 250, 15 });
    fingers.tap({ 50, 15 });
    // Tapping segment 2 twice reports it both times, and x = 50 reports segment 0.
    EXPECT_EQ(seen, (std::vector<int> { 2, 2, 0 }));
    EXPECT_EQ(steps->selectedSegmentIndex(), SegmentedControl::kNoSegment);
}

namespace {
// One object serves as both the sheet's and the alert's delegate and logs into a single list, so
// the order of calls across both can be checked.
struct SheetDelegate : ActionSheetDelegate, AlertViewDelegate {
    std::vector<std::string> log;
    void actionSheet_clickedButtonAtIndex(ActionSheet& s, int i) override
    {
        // The title is looked up by index on the sheet, so the log ties each index to the button
        // it names.
        log.push_back("clicked " + std::to_string(i) + " " + s.buttonTitleAtIndex(i));
    }
    void actionSheet_didDismissWithButtonIndex(ActionSheet&, int i) override { log.push_back("dismissed " + std::to_string(i)); }
    void alertView_clickedButtonAtIndex(AlertView& a, int i) override
    {
        log.push_back("alert " + std::to_string(i) + " " + a.buttonTitleAtIndex(i));
    }
};
}

TEST(Controls, ActionSheetsAndAlertsReportTheButtonIndex)
{
    auto delegate = std::make_shared<SheetDelegate>();
    auto bar = Toolbar::create(Rect(0, 0, 768, 44));
    auto space = BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace);
    auto share = BarButtonItem::withTitle("Share");
    // With the width fixed, the frame is exact. x = 768 − 12 − 60 = 696, and y = (44 − 30) / 2 = 7
    // centres the 30-point item in the 44-point bar.
    share->setWidth(60);
    bar->setItems({ space, share });
    // The flexible space pushes the item to the right margin.
    EXPECT_EQ(share->frame(), Rect(768 - 12 - 60, 7, 60, 30));

    auto sheet = ActionSheet::create("Page", delegate);
    sheet->addButtonWithTitle("Email Link");
    // The index returned is the button's position among those added. Cancel is second, so it is 1.
    int cancel = sheet->addButtonWithTitle("Cancel");
    sheet->setCancelButtonIndex(cancel);
    // A sheet shown from a bar item is anchored on that item's frame and counted among the visible
    // sheets.
    sheet->showFromBarButtonItem(share, true);
    EXPECT_EQ(sheet->anchorRect(), share->frame());
    EXPECT_EQ(ActionSheet::visibleSheets().size(), 1u);
    // Tapping a button reports it as clicked, then as dismissed, and hides the sheet.
    sheet->tapButton(0);
    EXPECT_FALSE(sheet->isVisible());
    sheet->showInView(bar);
    // A tap outside the sheet is reported as the cancel button, index 1, both clicked and
    // dismissed.
    sheet->tapOutside();
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "clicked 0 Email Link", "dismissed 0", "clicked 1 Cancel", "dismissed 1" }));

    // Index 0 goes to the cancel title "OK" and the other titles follow, so index 1 is "Retry".
    auto alert = AlertView::create("Tellora Alert", "Not connected to the Internet.", delegate, "OK", { "Retry" });
    alert->show();
    alert->tapButton(1);
    EXPECT_EQ(delegate->log.back(), "alert 1 Retry");
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

namespace {
// A text view that offers the custom "SAY" action only while text is selected.
class SayingTextView : public TextView {
public:
    using TextView::TextView;
    // The custom action is offered only while text is selected. "copy:" is offered always, and
    // every other action is left to the text view.
    bool canPerformAction_withSender(const std::string& action, Responder* sender) override
    {
        if (action == "lumorandeContextMenu")
            return selectedRange().length > 0;
        if (action == "copy:")
            return true;
        return TextView::canPerformAction_withSender(action, sender);
    }
    bool performAction(const std::string& action, Responder*) override
    {
        // Only the custom action records the selected text. Any other action leaves said as it
        // was, and every action reports success.
        said = action == "lumorandeContextMenu" ? selectedText() : said;
        return true;
    }
    std::string said;
};
}

TEST(Controls, MenuControllerValidatesItemsAndPostsItsNotifications)
{
    std::vector<std::string> posted;
    auto& center = NotificationCenter::defaultCenter();
    // Both observers append the notification's name, so the list keeps the show and hide order
    // across both menus.
    auto willShow = center.addObserver(kMenuControllerWillShowMenuNotification, [&](const Notification& n) { posted.push_back(n.name); });
    auto didHide = center.addObserver(kMenuControllerDidHideMenuNotification, [&](const Notification& n) { posted.push_back(n.name); });
    auto& menu = MenuController::shared();
    // Each item pairs the title shown with the action asked of the responder.
    menu.setMenuItems({ { "SAY", "lumorandeContextMenu" } });
    auto view = std::make_shared<SayingTextView>(Rect(0, 0, 300, 300));
    view->setText("hello world");
    // The menu asks the first responder which actions it can perform, so the view must hold that
    // role before the menu is shown.
    ASSERT_TRUE(view->becomeFirstResponder());
    // Nothing to paste: the text view's own edit actions leave paste out.
    textediting::setTextPasteboard({});
    textediting::setPasteboardText("");

    menu.setMenuVisible(true);
    // With nothing selected, copy shows only because SayingTextView always allows it. The custom
    // item stays hidden.
    EXPECT_EQ(menu.visibleActions(), (std::vector<std::string> { "copy:", "select:", "selectAll:" }));
    menu.setMenuVisible(false);
    // Range {6, 5} covers characters 6 to 10 of "hello world", that is "world".
    view->setSelectedRange({ 6, 5 });
    menu.setMenuVisible(true);
    // The text view's edit actions come first, in the order shown, and the custom item comes after
    // them.
    EXPECT_EQ(menu.visibleActions(), (std::vector<std::string> { "cut:", "copy:", "selectAll:", "delete:", "lumorandeContextMenu" }));
    // Performing an item hands it to the first responder and hides the menu, which posts the
    // second did-hide.
    EXPECT_TRUE(menu.performAction("lumorandeContextMenu"));
    EXPECT_EQ(view->said, "world");
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(posted,
        (std::vector<std::string> { kMenuControllerWillShowMenuNotification, kMenuControllerDidHideMenuNotification,
            kMenuControllerWillShowMenuNotification, kMenuControllerDidHideMenuNotification }));
    // The menu controller is shared between tests, so the responder and the items are cleared for
    // the next one.
    view->resignFirstResponder();
    menu.setMenuItems({});
}

namespace {
// A view that cannot be the first responder but holds a selection, as a page does.
class SelectionHolder : public View {
public:
    using View::View;
    // Only "say:" is offered, and only while there is a selection. No standard edit action is ever
    // offered.
    bool canPerformAction_withSender(const std::string& action, Responder*) override { return action == "say:" && !selection.empty(); }
    bool performAction(const std::string& action, Responder*) override
    {
        said = action == "say:" ? selection : said;
        return true;
    }
    std::string selection;
    std::string said;
};
}

TEST(Controls, MenuShownFromAViewAsksThatViewAndStopsTheEditing)
{
    auto& menu = MenuController::shared();
    menu.setMenuItems({ { "SAY", "say:" } });
    auto editor = std::make_shared<SayingTextView>(Rect(0, 0, 300, 300));
    ASSERT_TRUE(editor->becomeFirstResponder());
    auto page = std::make_shared<SelectionHolder>(Rect(0, 300, 300, 300));

    // The page offers nothing while its selection is empty, so no menu shows.
    EXPECT_FALSE(menu.showMenuFromView(page, Rect(10, 10, 1, 1))) << "nothing selected, nothing offered";
    // The editor has still given up first responder, although no menu was shown.
    EXPECT_FALSE(editor->isFirstResponder()) << "the editing stops";
    page->selection = "from the page";
    ASSERT_TRUE(menu.showMenuFromView(page, Rect(10, 10, 1, 1)));
    EXPECT_EQ(menu.visibleActions(), (std::vector<std::string> { "say:" }));
    // The custom item's title comes from the items set above. "copy:" gets a standard title even
    // though it is not offered here.
    EXPECT_EQ(menu.titleForAction("say:"), "SAY");
    EXPECT_EQ(menu.titleForAction("copy:"), "Copy");
    EXPECT_TRUE(menu.performAction("say:"));
    EXPECT_EQ(page->said, "from the page");

    // A view that can be the first responder becomes it and answers itself.
    menu.setMenuItems({ { "SAY", "lumorandeContextMenu" } });
    editor->setText("hello world");
    editor->setSelectedRange({ 0, 5 });
    // Range {0, 5} selects "hello". Showing from the editor makes it the first responder, and the
    // editor answers the custom action itself.
    ASSERT_TRUE(menu.showMenuFromView(editor, Rect(0, 0, 1, 1)));
    EXPECT_TRUE(editor->isFirstResponder());
    EXPECT_TRUE(menu.performAction("lumorandeContextMenu"));
    EXPECT_EQ(editor->said, "hello");
    editor->resignFirstResponder();
    menu.setMenuItems({});
}

TEST(Controls, AdBannerNeverLoadsAndTellsItsDelegate)
{
    testsupport::VirtualTime time;
    struct Delegate : AdBannerDelegate {
        int failures = 0;
        long code = 0;
        void bannerView_didFailToReceiveAdWithError(AdBanner&, const Error& e) override
        {
            ++failures;
            code = e.code();
        }
    };
    auto delegate = std::make_shared<Delegate>();
    auto banner = std::make_shared<AdBanner>();
    banner->setDelegate(delegate);
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    window->addSubview(banner);
    // Advancing by zero runs work due at the current time. The banner's failure is checked only
    // after that.
    time.advance(0);
    EXPECT_EQ(delegate->failures, 1);
    // The error's code is kept so the test can tell the kind of failure, not just that one
    // happened.
    EXPECT_EQ(delegate->code, kAdErrorInventoryUnavailable);
    EXPECT_FALSE(banner->isBannerLoaded());
}
