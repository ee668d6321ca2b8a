// Holds and taps on the web panes: a built main screen inside the application's window,
// fingers from the touch synthesiser, pages from the scripted web and the virtual clock.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/URLBar.h"
#include "browser/WebPanes.h"
#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/MyWindow.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/PageGestures.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace platform;

namespace {

// The article page that every case loads unless it names its own address.
constexpr const char* kPage = "http://pages.test/article.html";

// The same set-up as the extras screen without its destructor, so nothing here clears sheets or
// device overrides between screens.
struct GestureScreen {
    GestureScreen() : window(std::make_shared<MyWindow>(Screen::main().bounds())), fingers(window)
    {
        window->addSubview(main.view());
        c().networkMonitor().setConnected(true);
        for (int n = 1; n <= 3; ++n)
            c().webPanes().pane(n)->views().browserView->setHidden(false);
    }
    testsupport::MainScreenUnderTest& c() { return main; }
    WebView& web(int n) { return *c().webPanes().pane(n)->views().webView; }

    void load(int n, const std::string& url)
    {
        c().loadInPane(n, url);
        env.time.advance(1.0);
    }
    // Runs what is due now to its end: the page is probed a turn at a time.
    void settle()
    {
        // Stops when runOnce runs nothing, with at most 100 turns, so the chain of point probes
        // ends without moving the clock.
        for (int turn = 0; turn < 100 && env.time.loop().runOnce(); ++turn) { }
    }
    // The window point over the middle of pane n's web view.
    Point middleOf(int n)
    {
        Rect bounds = web(n).bounds();
        // Converted to window coordinates because the synthesiser's touches are window points.
        return web(n).convertPointToView(Point { bounds.size.width / 2, bounds.size.height / 2 }, nullptr);
    }
    // Scripts starting with "kGetElementsAt(", in the order they were evaluated.
    // "kGetElementsAtText(" probes do not match, because 'T' follows "At" instead of '('.
    std::vector<std::string> probes(int n)
    {
        std::vector<std::string> found;
        auto& double_ = dynamic_cast<headless::WebViewDouble&>(web(n));
        for (auto& script : double_.evaluatedScripts()) {
            if (script.rfind("kGetElementsAt(", 0) == 0)
                found.push_back(script);
        }
        return found;
    }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
    std::shared_ptr<MyWindow> window;
    TouchSynthesizer fingers;
};

// Parses "kGetElementsAt(x,y);" and answers what the page shows there.
headless::ScriptHandler elementsAt(std::function<std::string(int, int)> at, std::string selection = {})
{
    // Only "getWebSelection()" is answered as the selection. at receives the parsed point, so a
    // page can answer differently at each probe.
    return [at, selection](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
        if (call.script == "getWebSelection()")
            return headless::ScriptReply(selection);
        int x = 0, y = 0;
        if (std::sscanf(call.script.c_str(), "kGetElementsAt(%d,%d);", &x, &y) == 2)
            return headless::ScriptReply(at(x, y));
        return std::nullopt;
    };
}

}

TEST(PageGestures, HoldOverAPageOpensTheLinkOrImageHaloAtThePanePoint)
{
    struct Case {
        const char* name;
        const char* url;
        std::string tags;
        std::string selection;
        bool opens;
        bool hasImage, hasPDF, isTalkable;
    };
    // Unlike the secondary click, "::" (no element) still opens the halo with no flags. Plain text
    // does not, a selection stops it, and only the PDF outside item/ opens with hasPDF.
    const std::vector<Case> cases = {
        { "link", kPage, "A||http://pages.test/next||Next::", "", true, false, false, true },
        { "image", kPage, "IMG||http://pages.test/cat.png::", "", true, true, false, false },
        { "plain text", kPage, "P||words::", "", false, false, false, false },
        { "no element", kPage, "::", "", true, false, false, false },
        { "text selected", kPage, "A||http://pages.test/next||Next::", "some words", false, false, false, false },
        { "read-later PDF", "http://pages.test/item/doc.pdf", "", "", false, false, false, false },
        { "other PDF", "http://pages.test/paper.pdf", "", "", true, false, true, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        GestureScreen screen;
        std::string tags = test.tags;
        screen.env.world->page(test.url).scriptHandler = elementsAt([tags](int, int) { return tags; }, test.selection);
        screen.load(3, test.url);
        // The hold aims at pane 3, so loading it must have made it current.
        ASSERT_EQ(screen.c().webPanes().currentLumorandeViewId(), 3);

        // 0.7 seconds is long enough to count as a hold. settle runs the probes, and half a second
        // more lets the halo appear.
        screen.fingers.hold(screen.middleOf(3), 0.7);
        screen.settle();
        screen.env.time.advance(0.5);
        auto& halo = *screen.c().halo().haloMenuVC();
        EXPECT_EQ(screen.c().halo().isMenuVisible(), test.opens);
        EXPECT_EQ(screen.c().halo().isContextualSheetVisible(), test.opens);
        EXPECT_EQ(halo.isMenuVisible(), test.opens);
        if (test.opens) {
            EXPECT_EQ(halo.flags().hasImage, test.hasImage);
            EXPECT_EQ(halo.flags().hasPDF, test.hasPDF);
            EXPECT_EQ(halo.flags().isTalkable, test.isTalkable);
        }
    }
}

TEST(PageGestures, HoldSearchesAroundThePointInTheTableOrderUntilALinkTurnsUp)
{
    GestureScreen screen;
    // A link whose box ends 3 points above the finger: Y+5 misses, Y-5 finds it.
    int fingerY = 0;
    // The link answers only from fingerY − 20 to fingerY − 3. The probe at fingerY misses, fingerY
    // + 5 misses, and fingerY − 5 hits, so the search stops after three probes.
    screen.env.world->page(kPage).scriptHandler = elementsAt([&fingerY](int, int y) {
        return y <= fingerY - 3 && y >= fingerY - 20 ? std::string("A||http://pages.test/up||Up") : std::string("::");
    });
    screen.load(3, kPage);
    Point at = screen.middleOf(3);
    Point inWeb = screen.web(3).convertPointFromView(at, nullptr);
    // The point is cut to whole numbers, as the probe scripts write it.
    fingerY = static_cast<int>(inWeb.y);
    int x = static_cast<int>(inWeb.x);

    screen.fingers.hold(at, 0.7);
    screen.settle();
    EXPECT_TRUE(screen.c().halo().isMenuVisible());
    auto probes = screen.probes(3);
    std::vector<std::string> expected = {
        "kGetElementsAt(" + std::to_string(x) + "," + std::to_string(fingerY) + ");",
        "kGetElementsAt(" + std::to_string(x) + "," + std::to_string(fingerY + 5) + ");",
        "kGetElementsAt(" + std::to_string(x) + "," + std::to_string(fingerY - 5) + ");",
    };
    EXPECT_EQ(probes, expected);
    // The halo keeps the tag string of the probe that found the link.
    EXPECT_EQ(screen.c().halo().selectedWebTagsString(), "A||http://pages.test/up||Up");

    // With nothing anywhere the thirteen probes all run, and no halo opens.
    GestureScreen empty;
    // Every point answers a paragraph, which never counts as a find.
    empty.env.world->page(kPage).scriptHandler = elementsAt([](int, int) { return std::string("P||x::"); });
    empty.load(3, kPage);
    empty.fingers.hold(empty.middleOf(3), 0.7);
    empty.settle();
    EXPECT_EQ(empty.probes(3).size(), 13u);
    EXPECT_FALSE(empty.c().halo().isMenuVisible());
}

TEST(PageGestures, ShortTouchOrSecondFingerOpensNothing)
{
    GestureScreen screen;
    screen.env.world->page(kPage).scriptHandler = elementsAt([](int, int) { return std::string("A||http://pages.test/a||A"); });
    screen.load(3, kPage);
    // A 0.5-second hold is too short; the following second shows that no halo comes later either.
    screen.fingers.hold(screen.middleOf(3), 0.5);
    screen.fingers.wait(1.0);
    EXPECT_FALSE(screen.c().halo().isMenuVisible());
    // A second finger at (10,10) lands 0.3 seconds after the first. The empty probe list shows
    // that no page probe was even started.
    screen.fingers.touchDown(screen.middleOf(3));
    screen.fingers.wait(0.3);
    screen.fingers.touchDown(std::vector<Point> { Point { 10, 10 } });
    screen.fingers.wait(1.0);
    EXPECT_FALSE(screen.c().halo().isMenuVisible());
    EXPECT_TRUE(screen.probes(3).empty());
}

TEST(PageGestures, TouchOnPaneThreeMakesItCurrentOthersDoNot)
{
    GestureScreen screen;
    screen.load(1, kPage);
    screen.load(3, kPage);
    // The touch handler moves the point 52 down in upright portrait; aim accordingly.
    auto aim = [&](int n) {
        Point p = screen.middleOf(n);
        p.y -= 52;
        return p;
    };
    // Starting from pane 2 shows that the tap on pane 1 leaves the current pane alone.
    screen.c().webPanes().setCurrentLumorandeViewId(2);
    screen.fingers.tap(aim(1));
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 2);
    screen.fingers.tap(aim(3));
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 3);
    EXPECT_TRUE(screen.env.logged("browser touched #3"));
    Point middle = screen.middleOf(3);
    // The recorded tap location is 20 points below the touched point: the touch lands at middle −
    // 52 and the location is middle − 32.
    EXPECT_EQ(screen.c().pageGestures().locationTapWeb(), (Point { middle.x, middle.y - 32 }));

    // With the about panel open the first touch only closes it.
    screen.c().webPanes().setCurrentLumorandeViewId(1);
    // With the about panel open, the tap on pane 3 closes it and the current pane stays at 1.
    screen.c().halo().showAboutScreen();
    auto about = screen.c().halo().aboutLumorandeView();
    ASSERT_TRUE(about && about->superview());
    screen.fingers.tap(aim(3));
    EXPECT_FALSE(screen.c().halo().isAboutLumorandeViewVisible());
    EXPECT_EQ(about->superview(), nullptr);
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 1);
}

TEST(PageGestures, SelectionMenuOffersOnlyItsTwoItemsAndNothingWhileAFieldIsEdited)
{
    GestureScreen screen;
    std::string selection = "picked words";
    std::string underPoint = "::";
    // The handler reads selection and underPoint by reference, so the test can change the page's
    // answers between steps.
    screen.env.world->page(kPage).scriptHandler = [&](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
        if (call.script == "getWebSelection()")
            return headless::ScriptReply(selection);
        if (call.script.rfind("kGetElementsAtText(", 0) == 0)
            return headless::ScriptReply(underPoint);
        return std::nullopt;
    };
    screen.load(3, kPage);
    auto& c = screen.c();
    c.pageGestures().setLocationTapWeb(screen.middleOf(3));

    // The items show at once; the page's selection is taken when it answers.
    EXPECT_TRUE(c.pageGestures().canPerformAction("lumorandeContextMenu"));
    EXPECT_TRUE(c.pageGestures().canPerformAction("talkContextMenu"));
    EXPECT_FALSE(c.pageGestures().canPerformAction("copy:"));
    // Only after settling does the page's selection reach the halo.
    screen.settle();
    EXPECT_EQ(c.halo().selectedWebText(), "picked words");

    ASSERT_TRUE(c.urlBar().addressField());
    // While the address field is editing, the menu item is refused. The same holds while the halo
    // menu is visible.
    c.urlBar().addressField()->becomeFirstResponder();
    EXPECT_FALSE(c.pageGestures().canPerformAction("lumorandeContextMenu"));
    c.urlBar().addressField()->resignFirstResponder();
    c.halo().setMenuVisible(true);
    EXPECT_FALSE(c.pageGestures().canPerformAction("lumorandeContextMenu"));
    c.halo().setMenuVisible(false);

    // Nothing selected: the text under the point. Nothing there either: the menu goes
    // when the page says so, and no stale text is kept.
    selection.clear();
    EXPECT_TRUE(c.pageGestures().canPerformAction("lumorandeContextMenu"));
    screen.settle();
    EXPECT_EQ(c.halo().selectedWebText(), "::");
    // An empty answer under the point makes the menu shown from pane 3 go away once the page
    // replies.
    underPoint.clear();
    auto& menu = MenuController::shared();
    ASSERT_TRUE(menu.showMenuFromView(c.webPanes().pane(3)->views().webView, Rect(10, 10, 1, 1)));
    screen.settle();
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(c.halo().selectedWebText(), "");

    // The menu marks no pane as translated: Stop on pane 3 leaves its page alone.
    EXPECT_FALSE(c.isPaneTranslated(3));
    auto& web = dynamic_cast<headless::WebViewDouble&>(screen.web(3));
    const auto loads = web.requestURLs().size();
    c.webPanes().stop_webView(3);
    screen.env.time.advance(1);
    EXPECT_EQ(web.requestURLs().size(), loads);
}

// The menu coming up captures the selection, or the text under the point when nothing is
// selected, and counts its parts at each space as they stand.
TEST(PageGestures, SelectionCaptureCountsThePartsBetweenSpaces)
{
    struct Case {
        const char* selection;
        const char* underPoint;
        const char* captured;
        int parts;
    };
    // The text is split at each single space, so empty parts count: "two  spaces" gives 3, " edges
    // " gives 3 ("", "edges", ""), and empty text gives 1.
    const Case cases[] = {
        { "picked words", "", "picked words", 2 },
        { "one", "", "one", 1 },
        { "two  spaces", "", "two  spaces", 3 },
        { " edges ", "", " edges ", 3 },
        { "", "text under the point", "text under the point", 4 },
        { "", "", "", 1 },
    };
    GestureScreen screen;
    std::string selection;
    std::string underPoint;
    screen.env.world->page(kPage).scriptHandler = [&](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
        if (call.script == "getWebSelection()")
            return headless::ScriptReply(selection);
        if (call.script.rfind("kGetElementsAtText(", 0) == 0)
            return headless::ScriptReply(underPoint);
        return std::nullopt;
    };
    screen.load(3, kPage);
    auto& c = screen.c();
    c.pageGestures().setLocationTapWeb(screen.middleOf(3));
    // One screen serves every case; both answers are set before each capture.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.captured);
        selection = test.selection;
        underPoint = test.underPoint;
        // Posting the will-show notification alone triggers the capture without showing any menu.
        NotificationCenter::defaultCenter().post(kMenuControllerWillShowMenuNotification);
        screen.settle();
        EXPECT_EQ(c.halo().selectedWebText(), test.captured);
        EXPECT_EQ(c.halo().nSelectedWebWords(), test.parts);
    }
}
