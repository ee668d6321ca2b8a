/*
 * Tests the halo menu: where a ring's centre lands on screen, which bundle pictures a button
 * shows, which items are dimmed, and how rings open, choose, descend, step back and close. Fixture
 * tests first write property lists into a per-test temporary bundle with writeList or writeText.
 * They then call build, which points the resources folder at that bundle and creates the
 * controller on a portrait tablet window. Time moves only through VirtualTime.advance and touches
 * come from TouchSynthesizer. Results are read from the Recorder delegate's messages, the
 * controller's accessors and the captured log lines.
 */
#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Builds one menu entry as a dictionary. The icon is always empty, and the button test shows that
// an empty name gives no picture, so these test buttons are bare.
Value item(const std::string& title, Array subMenu = {})
{
    Dictionary entry { { "title", title }, { "icon", "" } };
    // An empty array adds no subMenu key at all, so the entry has the same shape as a plain
    // command.
    if (!subMenu.empty())
        entry["subMenu"] = std::move(subMenu);
    return entry;
}

// Keeps the titles' order; the ring tests rely on it, because an item's index decides its spoke.
Array items(const std::vector<std::string>& titles)
{
    Array list;
    for (auto& title : titles)
        list.push_back(item(title));
    return list;
}

// Returns an empty string when the key is missing, so lookups by title never fail on entries
// without one.
std::string titleOf(const Dictionary& entry)
{
    auto it = entry.find("title");
    return it == entry.end() ? std::string() : it->second.toString();
}

// Hears the three delegate messages in order.
struct Recorder : HaloMenuViewControllerDelegate {
    // Each message is stored as "kind:title" in arrival order; tests compare the whole vector, so
    // both extra messages and reordered messages fail.
    std::vector<std::string> heard;
    void haloMenuDidFinished(const std::optional<Dictionary>& chosen) override
    {
        // "nil" marks a close with no item chosen, as after the back button at the root, a
        // rotation or a background touch.
        heard.push_back("finished:" + (chosen ? titleOf(*chosen) : std::string("nil")));
    }
    void haloMenuDidViewSubmenu(const Dictionary& parent) override { heard.push_back("submenu:" + titleOf(parent)); }
    void haloMenuDidPressDisabledOption(const Dictionary& dimmed) override { heard.push_back("disabled:" + titleOf(dimmed)); }
};

// A halo menu on a tablet's window, its lists read from a bundle of our own unless the
// test asks for the application's.
class HaloMenuTest : public ::testing::Test {
protected:
    // Runs before each fixture test; on any failed ASSERT the test stops before a menu exists.
    void SetUp() override
    {
        // Saved before build changes it, so TearDown can put the application's folder back.
        m_resources = Folders::resources();
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        Device::current().reset();
        // The test's own name keeps each test's bundle apart. The removal beforehand clears
        // leftovers from an earlier run, and its result is ignored because the folder may not
        // exist.
        m_bundle = Folders::temporary() + "/halo-bundle-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        (void)FileManager::removeItem(m_bundle);
        ASSERT_TRUE(FileManager::createDirectory(m_bundle + "/halo", Intermediates::Create).ok());
        // The centre button's close and back pictures come along.
        for (const char* picture : { "/halo/cancel_72.png", "/halo/backH_72.png" })
            ASSERT_TRUE(FileManager::copyItem(m_resources + picture, m_bundle + picture).ok());
        // Every log line goes to log; the damaged-lists test counts them and the shipped-lists
        // test demands none.
        setLogSink([this](std::string_view line) { log.emplace_back(line); });
    }

    // Unhooks the log sink before anything else, since the sink captures this fixture. It then
    // restores the resources folder and resets the main bundle so it is rebuilt from the restored
    // folder. Finally it undoes the idiom set here or by a test.
    void TearDown() override
    {
        setLogSink({});
        Folders::setResources(m_resources);
        Bundle::resetMain();
        Device::current().reset();
        DeviceInfo::reset();
        (void)FileManager::removeItem(m_bundle);
    }

    // Writes a list as halo/<name>.plist in the test bundle; call it before build so the
    // controller finds the file.
    void writeList(const std::string& name, const Value& root)
    {
        ASSERT_TRUE(PropertyList::writeFile(m_bundle + "/halo/" + name + ".plist", root).ok());
    }

    // Writes raw text instead of a property list, so a list can be made deliberately unreadable.
    void writeText(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(FileManager::writeText(m_bundle + "/halo/" + name + ".plist", text).ok());
    }

    // Builds the menu over the lists written so far.
    void build()
    {
        // The main bundle is reset after the folder changes so lookups use the test bundle rather
        // than a cached one.
        Folders::setResources(m_bundle);
        Bundle::resetMain();
        makeMenu();
    }

    // Leaves the resources folder alone, so the shipped lists and pictures are read instead of the
    // test bundle.
    void buildWithApplicationBundle() { makeMenu(); }

    // Searches the current ring in order and returns null when no button carries that title;
    // several tests dereference the result directly, so a missing title crashes there.
    std::shared_ptr<HaloMenuButton> buttonTitled(const std::string& title) const
    {
        for (auto& button : menu->currentMenuButtons()) {
            if (button->menuItem() && titleOf(*button->menuItem()) == title)
                return button;
        }
        return nullptr;
    }

    // The item's button in window coordinates (the menu view lies at the window's origin).
    Point placeOf(const std::string& title) const
    {
        auto button = buttonTitled(title);
        // (-1, -1) lies outside the window, so a missing item shows up as a wrong point in the
        // comparison rather than a crash.
        return button ? button->center() : Point { -1, -1 };
    }

    // Animations and delays complete only when a test calls advance, which makes the timing checks
    // exact.
    testsupport::VirtualTime time;
    std::shared_ptr<Window> window;
    // One recorder per test, shared with every controller the test creates.
    std::shared_ptr<Recorder> recorder { std::make_shared<Recorder>() };
    std::shared_ptr<HaloMenuViewController> menu;
    std::vector<std::string> log;

private:
    void makeMenu()
    {
        // A 768 by 1024 portrait window at the origin; placeOf relies on the menu view sharing
        // that origin.
        window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
        menu = HaloMenuViewController::create(recorder);
        // The view must be in the window so synthesized touches reach its buttons by hit testing.
        window->addSubview(menu->view());
    }

    std::string m_resources;
    std::string m_bundle;
};

// Checks the static centre rule on its own, with no window or time; each row gives a touch point,
// the orientation, the editing state and the exact centre expected.
TEST(HaloMenuCenter, KeepsTheRingOnScreenForEveryPointOrientationAndEditingState)
{
    struct Case {
        Point point;
        bool horizontal;
        bool editing;
        Point center;
    };
    // For example, the top-left corner (100, 100) in portrait moves to (160, 160), pushed inward
    // on both axes. A free point such as (400, 500) stays where it is. The rows at x 170 expect
    // centres far from the input, so they pin down how a point exactly on a bound is treated.
    const Case cases[] = {
        { { 400, 100 }, false, false, { 400, 260 } }, // top edge
        { { 100, 100 }, false, false, { 160, 160 } }, // top left corner
        { { 700, 100 }, false, false, { 608, 160 } }, // top right corner
        { { 900, 20 }, false, false, { 608, 160 } }, // the tablet's fixed halo point
        { { 900, 20 }, true, true, { 864, 160 } },
        { { 100, 500 }, false, false, { 160, 500 } }, // left edge
        { { 400, 500 }, false, false, { 400, 500 } }, // free
        { { 700, 500 }, false, false, { 608, 500 } }, // right edge
        { { 100, 900 }, false, false, { 160, 844 } }, // bottom left
        { { 400, 900 }, false, false, { 400, 844 } }, // bottom
        { { 700, 900 }, false, false, { 608, 844 } }, // bottom right
        { { 400, 600 }, false, true, { 400, 536 } }, // the editor shortens the usable height
        { { 700, 300 }, true, false, { 864, 300 } },
        { { 900, 100 }, true, false, { 864, 160 } },
        { { 300, 700 }, true, false, { 300, 608 } },
        { { 300, 400 }, true, true, { 300, 300 } },
        { { 170, 500 }, false, false, { 502, 384 } }, // exactly on a bound
        { { 170, 500 }, false, true, { 348, 384 } },
        { { 170, 300 }, true, false, { 384, 384 } },
    };
    for (const Case& c : cases) {
        // Names the failing row, since every row runs in the same test.
        SCOPED_TRACE(
            ::testing::Message() << "(" << c.point.x << ", " << c.point.y << ") horizontal " << c.horizontal << " editing " << c.editing);
        Point center = HaloMenuViewController::centerPointFor(c.point, c.horizontal, c.editing);
        // The axes are compared separately so a failure shows which one is off.
        EXPECT_EQ(center.x, c.center.x);
        EXPECT_EQ(center.y, c.center.y);
    }
}

// Every case also checks that the frame stays 76 by 76 whether or not a picture loads, and that
// the title is kept unchanged.
TEST(HaloMenuButton, ShowsTheNamedBundlePictureUnlessTheNameIsEmptyOrOneCharacter)
{
    struct Case {
        const char* icon;
        bool hasImage;
    };
    // Covers a real picture, names the rule rejects, and a well-formed name with no file behind
    // it.
    for (const Case& c : { Case { "halo_back", true }, Case { "", false }, Case { "x", false }, Case { "\xC3\xA9", false },
             Case { "no_such_picture", false } }) {
        SCOPED_TRACE(c.icon);
        auto button = HaloMenuButton::create();
        button->setMenuItem(Dictionary { { "title", "goBackKey" }, { "icon", c.icon } });
        EXPECT_EQ(bool(button->imageForState(ControlStateNormal)), c.hasImage);
        EXPECT_EQ(button->frame(), Rect(0, 0, 76, 76));
        EXPECT_EQ(titleOf(*button->menuItem()), "goBackKey");
    }
}

// Twelve items spaced 30 degrees apart make the widest ring checked here; its radius and the
// clamping to a square are measured from the spread positions.
TEST_F(HaloMenuTest, ARingSpreadsAfterAFifthOfASecondOnTheCircleClampedToASquare)
{
    Array twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(item("item" + std::to_string(i)));
    // Both lists are written before build because the controller reads them when it is made.
    writeList("halo_browser_menu", twelve);
    writeList("halo_browser_find", items({ "only" }));
    build();
    const Point c { 400, 500 };

    // The view is fully opaque at once while the buttons wait, gathered and transparent, at the
    // centre.
    menu->displayBrowserMenu(c);
    ASSERT_EQ(menu->currentMenuButtons().size(), 12u);
    EXPECT_EQ(menu->view()->alpha(), 1);
    // Gathered, invisible, at the centre until the ring spreads.
    for (auto& button : menu->currentMenuButtons()) {
        EXPECT_EQ(button->center(), c);
        EXPECT_EQ(button->alpha(), 0);
    }
    EXPECT_FALSE(menu->isMenuVisible());
    // 0.19 and then 0.02 seconds bracket the fifth of a second after which the ring counts as
    // spread.
    time.advance(0.19);
    EXPECT_FALSE(menu->isMenuVisible());
    time.advance(0.02);
    EXPECT_TRUE(menu->isMenuVisible());
    EXPECT_EQ(menu->backButton()->alpha(), 1);
    EXPECT_EQ(menu->backButton()->center(), c);

    // r = 127.6: above, left, below and right are pulled in to 120; the rest stay on the circle.
    EXPECT_EQ(placeOf("item0"), (Point { 400, 380 }));
    // item3 is a quarter turn counter-clockwise from item0 (3 × 30°), so it lies on the left;
    // item6 lies below and item9 on the right.
    EXPECT_EQ(placeOf("item3"), (Point { 280, 500 }));
    EXPECT_EQ(placeOf("item6"), (Point { 400, 620 }));
    EXPECT_EQ(placeOf("item9"), (Point { 520, 500 }));
    for (int i : { 1, 2, 4, 5, 7, 8, 10, 11 }) {
        Point p = placeOf("item" + std::to_string(i));
        // The tolerance of 0.75 allows for positions that are not whole points on the diagonal
        // spokes.
        EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), 127.6, 0.75) << "item " << i;
    }
    // Counter-clockwise on screen: the second item is up and to the left.
    EXPECT_LT(placeOf("item1").x, c.x);
    EXPECT_LT(placeOf("item1").y, c.y);
    for (auto& button : menu->currentMenuButtons())
        EXPECT_EQ(button->alpha(), 1);

    // One item stands 74.8 points straight above the centre.
    menu->displaySearchMenu(c);
    time.advance(0.2);
    ASSERT_EQ(menu->currentMenuButtons().size(), 1u);
    // 500 − 74.8 is 425.2, and the test expects exactly 425.
    EXPECT_EQ(placeOf("only"), (Point { 400, 425 }));
}

// Checks that choosing happens on touch-down, while the delegate hears of it 0.3 seconds later,
// not on lift.
TEST_F(HaloMenuTest, AChosenItemReachesTheDelegateThreeTenthsOfASecondAfterThePress)
{
    writeList("halo_browser_find", items({ "googleKeyL1", "bingKeyL1", "newURLKey" }));
    build();
    menu->displaySearchMenu({ 400, 500 });
    time.advance(0.2);

    TouchSynthesizer touches(window);
    // The finger stays down while time passes, which shows the choice is made at touch-down.
    auto finger = touches.touchDown(placeOf("bingKeyL1"));
    // Touch-down chooses: the ring sinks into the centre and the view fades out.
    EXPECT_FALSE(menu->isMenuVisible());
    EXPECT_TRUE(menu->currentMenuButtons().empty());
    EXPECT_EQ(menu->view()->alpha(), 0);
    // At 0.29 seconds nothing has been reported. After the lift and 0.02 seconds more, at 0.31,
    // exactly one finished message has arrived.
    time.advance(0.29);
    EXPECT_TRUE(recorder->heard.empty());
    touches.lift(finger);
    time.advance(0.02);
    EXPECT_EQ(recorder->heard, (std::vector<std::string> { "finished:bingKeyL1" }));

    // Closed, the view lets touches through, and the faded buttons have left it.
    EXPECT_EQ(window->hitTest({ 400, 500 }, nullptr), window);
    EXPECT_EQ(menu->view()->subviews().size(), 2u) << "the background and back buttons stay";
}

// The submenu message comes at the tap, before any time passes. Going back builds fresh buttons
// for the parent instead of reusing the old ones.
TEST_F(HaloMenuTest, ASubMenuDescendsAndTheBackButtonReturnsToTheRebuiltParent)
{
    writeList("halo_browser_find",
        Array {
            item("translateKey", items({ "transFRKey", "transDEKey", "transITKey" })),
            item("googleKeyL1"),
        });
    build();
    menu->displaySearchMenu({ 400, 500 });
    time.advance(0.2);
    auto firstRing = menu->currentMenuButtons();
    ASSERT_EQ(firstRing.size(), 2u);
    // The centre button closes at the root and steps back below it.
    auto shows = [&](const char* picture) {
        auto shown = menu->backButton()->imageForState(ControlStateNormal);
        // Compares encoded PNG bytes, so the check holds whether or not the button keeps the same
        // image object; it needs the two pictures copied in SetUp.
        return shown && shown->pngData().value() == HaloMenuButton::bundleImage(picture)->pngData().value();
    };
    EXPECT_TRUE(shows("cancel_72"));

    TouchSynthesizer touches(window);
    touches.tap(placeOf("translateKey"));
    EXPECT_EQ(recorder->heard, (std::vector<std::string> { "submenu:translateKey" }));
    EXPECT_EQ(menu->menuStack().size(), 2u);
    time.advance(0.2);
    ASSERT_EQ(menu->currentMenuButtons().size(), 3u);
    EXPECT_TRUE(buttonTitled("transDEKey"));
    EXPECT_TRUE(shows("backH_72"));

    // Back: the parent comes again with new buttons, the stack as deep as before.
    touches.tap({ 400, 500 });
    time.advance(0.2);
    EXPECT_EQ(menu->menuStack().size(), 1u);
    ASSERT_EQ(menu->currentMenuButtons().size(), 2u);
    // A different first button object shows the parent ring was rebuilt, not restored.
    EXPECT_NE(menu->currentMenuButtons()[0], firstRing[0]);
    EXPECT_TRUE(buttonTitled("googleKeyL1"));
    EXPECT_TRUE(shows("cancel_72"));

    // Back at the root closes without a choice.
    touches.tap({ 400, 500 });
    time.advance(0.3);
    EXPECT_EQ(recorder->heard, (std::vector<std::string> { "submenu:translateKey", "finished:nil" }));
}

// Checks that a dimmed button only reports itself: the ring stays open and unchanged even after a
// full second.
TEST_F(HaloMenuTest, ADimmedItemOnlyTellsTheDelegateAndTheMenuStaysOpen)
{
    writeList("halo_extensions_menu", items({ "goBackKey", "goForwardKey", "RSSKey", "savePDFKey" }));
    build();
    // By the method's name, these flags mean: cannot go back, can go forward, shareable, not
    // editing, talkable, readable, not RSS-able, translatable, centre (400, 500), no selected
    // text.
    menu->displayMainMenu_canGoBack_canGoForward_isShareable_isEditingScribel_isTalkable_isReadable_isRSSable_isTranslatable_coords_isSelectedText(
        nullptr, false, true, true, false, true, true, false, true, { 400, 500 }, false);
    time.advance(0.2);
    // Dimmed buttons carry kDisabledTag and alpha 0.55; goForwardKey, allowed here, keeps tag 0.
    EXPECT_EQ(buttonTitled("goBackKey")->tag(), HaloMenuViewController::kDisabledTag);
    EXPECT_EQ(buttonTitled("goBackKey")->alpha(), 0.55);
    EXPECT_EQ(buttonTitled("goForwardKey")->tag(), 0);
    EXPECT_EQ(buttonTitled("RSSKey")->alpha(), 0.55);
    EXPECT_EQ(buttonTitled("savePDFKey")->tag(), HaloMenuViewController::kDisabledTag) << "the main menu clears hasPDF";

    auto ring = menu->currentMenuButtons();
    TouchSynthesizer touches(window);
    touches.tap(placeOf("goBackKey"));
    time.advance(1);
    EXPECT_EQ(recorder->heard, (std::vector<std::string> { "disabled:goBackKey" }));
    EXPECT_TRUE(menu->isMenuVisible());
    // The same button objects as before the tap show that nothing was rebuilt.
    EXPECT_EQ(menu->currentMenuButtons(), ring);
}

// Checks the static dimming rule by title against three flag sets, so it needs no window or menu.
TEST(HaloMenuRules, TheItemsTitleAndTheOpeningStateDecideWhichItemsAreDimmed)
{
    using Flags = HaloMenuViewController::Flags;
    Flags none;
    Flags all;
    // hasPDF is not set here, so "all" is still a page without a PDF; that is why savePDFKey is
    // dimmed in that column.
    all.canGoBack = all.canGoForward = all.isShareable = all.isTalkable = all.isRSSable = all.hasImage = true;
    Flags pdf = all;
    pdf.hasPDF = true;
    struct Case {
        const char* title;
        bool dimmedWithNone, dimmedWithAll, dimmedOnPDF;
    };
    // For example, imageKey is dimmed without hasImage, lit with all six flags, and dimmed again
    // once hasPDF is set on top of them. savePDFKey goes the other way and is lit only with
    // hasPDF.
    const Case cases[] = {
        { "goBackKey", true, false, false },
        { "goForwardKey", true, false, false },
        { "translateKey", false, false, false },
        { "readerKey", false, false, false },
        { "RSSKey", true, false, false },
        { "imageKey", true, false, true },
        { "firstLanguageKey", true, false, true },
        { "secondLanguageKey", true, false, true },
        { "twitterKeyL1", true, false, false },
        { "facebookKeyL1", true, false, false },
        { "emailKeyL1", true, false, false },
        { "toScribelKey", false, false, true },
        { "findKey", false, false, true },
        { "newWindowKey", false, false, true },
        { "talkKey", false, false, true },
        { "savePDFKey", true, true, false },
        { "emailKey", false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Dictionary entry { { "title", c.title } };
        EXPECT_EQ(HaloMenuViewController::isDimmed(entry, none), c.dimmedWithNone);
        EXPECT_EQ(HaloMenuViewController::isDimmed(entry, all), c.dimmedWithAll);
        EXPECT_EQ(HaloMenuViewController::isDimmed(entry, pdf), c.dimmedOnPDF);
    }

    // Whatever the main screen names unavailable is dimmed, whatever the other rules say.
    Flags unreachable = all;
    // readerKey is never dimmed in the table above, so its dimming here comes from this list
    // alone.
    unreachable.unavailableItems = { "transDEKey", "readerKey" };
    EXPECT_TRUE(HaloMenuViewController::isDimmed(Dictionary { { "title", "transDEKey" } }, unreachable));
    EXPECT_TRUE(HaloMenuViewController::isDimmed(Dictionary { { "title", "readerKey" } }, unreachable));
    // A title not named in the list still follows the other rules.
    EXPECT_FALSE(HaloMenuViewController::isDimmed(Dictionary { { "title", "transESKey" } }, unreachable));
}

// Checks three ways the menu can end or stay quiet: a rotation closes without a choice, a
// background touch closes without a choice, and a rotation with no menu out tells nobody.
TEST_F(HaloMenuTest, RotatingOrTouchingTheBackgroundThrowsTheRingAwayAndClosesWithoutAChoice)
{
    writeList("halo_browser_find", items({ "a", "b", "c", "d" }));
    build();
    const Point c { 400, 500 };
    menu->displaySearchMenu(c);
    time.advance(0.2);
    auto ring = menu->currentMenuButtons();

    // The controller records the new orientation in its flags, and later menus are laid out for
    // it.
    menu->orientationDidChange(true);
    EXPECT_EQ(menu->flags().isOrientationHorizontal, true);
    EXPECT_FALSE(menu->isMenuVisible());
    // The four buttons fly 300 points out along their spokes.
    EXPECT_EQ(ring[0]->center(), (Point { 400, 200 }));
    EXPECT_EQ(ring[1]->center(), (Point { 100, 500 }));
    EXPECT_EQ(ring[2]->center(), (Point { 400, 800 }));
    // The close is reported 0.3 seconds after the rotation, like a chosen item.
    time.advance(0.3);
    EXPECT_EQ(recorder->heard, (std::vector<std::string> { "finished:nil" }));

    // Landscape now: the view takes the wide frame; a touch on the background closes.
    menu->displaySearchMenu(c);
    // The frame is set when the menu is displayed, before any time passes, and uses the landscape
    // size 1024 by 768.
    EXPECT_EQ(menu->view()->frame(), Rect(0, 0, 1024, 768));
    time.advance(0.2);
    TouchSynthesizer touches(window);
    // (20, 700) is far from the ring at (400, 500), so it touches only the background.
    touches.tap({ 20, 700 });
    time.advance(0.3);
    EXPECT_EQ(recorder->heard, (std::vector<std::string> { "finished:nil", "finished:nil" }));

    // Rotating with no menu out tells nobody.
    menu->orientationDidChange(false);
    time.advance(1);
    EXPECT_EQ(recorder->heard.size(), 2u);
}

// Covers four failures: an unparsable file, a file whose root is no array, an array holding a
// non-item, and a missing file. Only the first, second and fourth leave an empty menu and log one
// line naming their file.
TEST_F(HaloMenuTest, DamagedOrMissingListsGiveEmptyMenusWithOneLogLineEach)
{
    writeText("halo_browser_menu", "<plist><array><dict><key>title</key>");
    writeList("halo_browser_find", Dictionary { { "title", "notAnArray" } });
    writeList("halo_browser_readaloud", Array { Value("not an item"), item("goBackKey") });
    build();
    // The lists are checked right after build, so they are loaded when the controller is made, not
    // when displayed.
    EXPECT_TRUE(menu->mainBrowserMenu().empty());
    EXPECT_TRUE(menu->searchBrowserMenu().empty());
    // The readaloud list keeps both entries and logs nothing; the bad entry is dropped only when
    // buttons are made.
    EXPECT_EQ(menu->readAloudBrowserMenu().size(), 2u);
    EXPECT_TRUE(menu->mainExtensionsMenu().empty());
    // Counts log lines that mention the file by name and extension.
    auto mentions = [&](const std::string& name) {
        int count = 0;
        for (auto& line : log)
            count += line.find(name + ".plist") != std::string::npos;
        return count;
    };
    EXPECT_EQ(mentions("halo_browser_menu"), 1);
    EXPECT_EQ(mentions("halo_browser_find"), 1);
    EXPECT_EQ(mentions("halo_extensions_menu"), 1);
    EXPECT_EQ(mentions("halo_browser_readaloud"), 0);

    // An entry that is no item gets no button.
    menu->displayReadAloudMenu({ 400, 500 });
    time.advance(0.2);
    EXPECT_EQ(menu->currentMenuButtons().size(), 1u);

    // An empty menu shows only the back button, which closes it.
    menu->displayBrowserMenu({ 400, 500 });
    time.advance(0.2);
    EXPECT_TRUE(menu->currentMenuButtons().empty());
    EXPECT_EQ(menu->backButton()->alpha(), 1);
    TouchSynthesizer touches(window);
    touches.tap({ 400, 500 });
    time.advance(0.3);
    EXPECT_EQ(recorder->heard, (std::vector<std::string> { "finished:nil" }));
}

// The command keys the dispatch acts on.
std::set<std::string> commandKeys()
{
    // Every leaf title in a shipped list must be in this set, so a new command in a list fails the
    // shipped-lists test until it is added here.
    std::set<std::string> keys {
        "talkKey",
        "favoritesKey",
        "goBackKey",
        "goForwardKey",
        "reloadKey",
        "addNewIconKey",
        "deleteHistoryKey",
        "deleteCookiesKey",
        "aboutKey",
        "RSSKey",
        "readerKey",
        "emailKey",
        "emailKeyL1",
        "emailKeyTell",
        "feedbackKey",
        "twitterKeyTell",
        "twitterKey",
        "twitterKeyL1",
        "facebookKeyTell",
        "facebookKey",
        "facebookKeyL1",
        "shareDocumentTextWithKey",
        "undoKey",
        "redoKey",
        "shareSelectedTextWithKey",
        "newURLKey",
        "findOnPageKey",
        "googleKeyL1",
        "googleKey",
        "wikipediaKey",
        "wikipediaKeyL1",
        "dictionaryKeyL1",
        "dictionaryKey",
        "yahooKeyL1",
        "yahooKey",
        "bingKeyL1",
        "bingKey",
        "savedScribelsKey",
        "toScribelKeyL",
        "toScribelKey",
        "scribelKey",
        "sketchKey",
        "firstLanguageWordsKey",
        "secondLanguageWordsKey",
        "firstLanguageKey",
        "secondLanguageKey",
        "newWindowKey",
        "saveImageKey",
        "copyImageKey",
        "copyLinkKey",
        "emailScribelKey",
        "toCloudStoreKey",
        "unlinkCloudStoreKey",
        "emailPDFKey",
        "exportMP3Key",
        "emailMP3Key",
        "printScribelKey",
        "htmlPreviewKey",
        "copyScribelKey",
        "firstLanguageScribelKey",
        "secondLanguageScribelKey",
        "copySketchKey",
        "emailSketchKey",
        "loadSketchFromPhotosKey",
        "saveSketchInPhotosKey",
        "savePDFKey",
        "voiceVerySlowKey",
        "voiceSlowKey",
        "voiceNormalKey",
        "voiceFastKey",
        "voiceVeryFastKey",
        "setTTSLangKey",
    };
    // Each code adds both a "read" and a "kread" key.
    for (const char* code : { "CN", "CNT", "US", "UK", "ES", "IT", "DE", "FR", "AU", "NL", "GR", "BR", "RU", "CA", "PT", "SE", "FI", "DK",
             "CAT", "VAL", "GAL", "TR", "RO", "ARAB", "ESPE", "PL", "AMES", "CL", "MX", "NO" }) {
        keys.insert(std::string("read") + code + "Key");
        keys.insert(std::string("kread") + code + "Key");
    }
    keys.insert({ "sharePageWithKey", "facebookSelectionKey" });
    // A second code list builds the translation keys, which differ from the reading codes.
    for (const char* code : { "CN", "CNT", "ARAB", "EN", "ES", "NO", "GR", "DK", "FI", "RU", "RO", "SE", "PT", "CAT", "GAL", "TR", "FR",
             "IT", "JA", "BG", "KO", "PL", "NL", "DE", "ESPE" })
        keys.insert(std::string("trans") + code + "Key");
    return keys;
}

// Walks a shipped menu: every entry an item with a picture; parents lead somewhere, every
// other item is a command the dispatch knows.
void checkShippedMenu(const HaloMenu& menu, const std::string& path, const std::set<std::string>& commands)
{
    // The path names the list and its parents, so a failure points at the exact entry.
    EXPECT_FALSE(menu.empty()) << path;
    // Ten items is the most a shipped list may hold.
    EXPECT_LE(menu.size(), 10u) << path << ": more items than the ring holds without flattening";
    for (const Value& entry : menu) {
        // A failed ASSERT returns only from this call, so the rest of this list goes unchecked
        // while sibling and parent lists go on.
        ASSERT_TRUE(entry.isDictionary()) << path;
        std::string title = entry["title"].toString();
        std::string where = path + "/";
        where += title;
        EXPECT_TRUE(HaloMenuButton::bundleImage(entry["icon"].toString())) << where << ": no picture";
        // An entry counts as a parent only when subMenu is an array; any other entry must be a
        // known command.
        if (entry["subMenu"].isArray())
            checkShippedMenu(entry["subMenu"].asArray(), where, commands);
        else
            EXPECT_TRUE(commands.count(title)) << where << " is no command";
    }
}

// Walks every shipped list with the application's own resources and checks that the sketch menu
// differs by device.
TEST_F(HaloMenuTest, TheShippedListsHoldCommandsWithPicturesAndTheSketchMenuFollowsTheDevice)
{
    buildWithApplicationBundle();
    auto commands = commandKeys();
    for (const std::string& name : HaloMenuViewController::menuFileNames())
        checkShippedMenu(HaloMenuViewController::loadMenu(name), name, commands);
    // The streamed first log line is evaluated only when the check fails, that is, when the log is
    // not empty.
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_TRUE(HaloMenuButton::bundleImage("cancel_72"));
    EXPECT_TRUE(HaloMenuButton::bundleImage("backH_72"));

    auto titles = [](const HaloMenu& list) {
        std::set<std::string> found;
        for (auto& entry : list)
            found.insert(entry["title"].toString());
        return found;
    };
    EXPECT_TRUE(titles(menu->lumorandeSketchMenu()).count("loadSketchFromPhotosKey"));
    // Only controllers created after this idiom change see the phone idiom; TearDown resets it for
    // the next test.
    DeviceInfo::setIdiom(DeviceIdiom::Phone);
    auto phone = HaloMenuViewController::create(recorder);
    // The view is requested before the phone's sketch menu is read, as makeMenu does for the
    // tablet controller.
    phone->view();
    EXPECT_FALSE(phone->lumorandeSketchMenu().empty());
    EXPECT_FALSE(titles(phone->lumorandeSketchMenu()).count("loadSketchFromPhotosKey"));
}

}
