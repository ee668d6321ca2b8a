// The link and picture sheet a secondary click on a page brings, the swipes and drags on
// the bars and the panes, the panes' touches after a memory warning, the selection of the
// first pane that has one, and pictures wrapped into figures. A built main screen in the
// application's window, pages from the scripted web, the virtual clock.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/WebPanes.h"
#include "mainscreen/Halo.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/MyWindow.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/PageGestures.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace platform;

namespace {

// A plain page that the link and picture cases serve their tags on, unlike the two PDF addresses
// in the table.
constexpr const char* kLinkPage = "http://pages.test/links.html";

// Members are built in declaration order: the environment, then the main screen, then the window
// and the fingers that touch it. The constructor puts the main view into the window so that window
// touches reach the panes.
struct ExtrasScreen {
    ExtrasScreen() : window(std::make_shared<MyWindow>(Screen::main().bounds())), fingers(window)
    {
        window->addSubview(main.view());
        c().networkMonitor().setConnected(true);
        // All three browser views are shown, so any pane can be loaded and clicked.
        for (int n = 1; n <= 3; ++n)
            c().webPanes().pane(n)->views().browserView->setHidden(false);
    }
    // ActionSheet::visibleSheets is a static list, so a sheet left by one case would show up in
    // the next case's sheetTitles and emptiness checks. The DeviceInfo::reset call undoes the
    // memory override of the memory test.
    ~ExtrasScreen()
    {
        for (auto& sheet : ActionSheet::visibleSheets())
            sheet->dismissWithClickedButtonIndex(-1, false);
        DeviceInfo::reset();
    }
    testsupport::MainScreenUnderTest& c() { return main; }
    WebView& web(int n) { return *c().webPanes().pane(n)->views().webView; }

    void load(int n, const std::string& url)
    {
        c().loadInPane(n, url);
        // One virtual second lets the queued load run before the test probes the page.
        env.time.advance(1.0);
    }
    // The page answers `tags` at every point and `selection` as its selection.
    void serve(const std::string& url, std::string tags, std::string selection = {})
    {
        // True only for a link or picture tag with nothing selected. For example, "P||words::"
        // gives false, and so does a link under "some words". secondaryClick hands this flag to
        // the double as what the engine reports under the pointer.
        linkOrPictureServed = (tags.find("A||") != std::string::npos || tags.find("IMG||") != std::string::npos) && selection.empty();
        // The handler keeps its own copies of tags and selection because it outlives this call. It
        // answers both selection scripts and every kGetElementsAt point alike, and leaves other
        // scripts unanswered.
        env.world->page(url).scriptHandler = [tags, selection](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
            if (call.script == "getWebSelection()" || call.script == "window.getSelection().toString()")
                return headless::ScriptReply(selection);
            int x = 0, y = 0;
            // sscanf returns 2 only when both coordinates parse, so other scripts fall through to
            // nullopt.
            if (std::sscanf(call.script.c_str(), "kGetElementsAt(%d,%d);", &x, &y) == 2)
                return headless::ScriptReply(tags);
            return std::nullopt;
        };
    }
    // A secondary click in the middle of pane n, the engine having reported what lies
    // under the pointer as the page serves it; the page answers on a later turn. True when
    // the page's own menu stays away.
    bool secondaryClick(int n)
    {
        // The headless panes are WebViewDouble; the reference cast throws std::bad_cast for any
        // other view.
        dynamic_cast<headless::WebViewDouble&>(web(n)).setPointerOverLinkOrPicture(linkOrPictureServed);
        const bool own = web(n).showsOwnMenuAtPoint(middleIn(n));
        // Runs at most 100 loop turns and stops as soon as runOnce does nothing, so the page's
        // later answer arrives without moving the virtual clock.
        for (int turn = 0; turn < 100 && env.time.loop().runOnce(); ++turn) { }
        return own;
    }
    // Unlike middleOf in the gesture tests, this point stays in the web view's own coordinates,
    // which is what showsOwnMenuAtPoint takes.
    Point middleIn(int n)
    {
        Rect bounds = web(n).bounds();
        return Point { bounds.size.width / 2, bounds.size.height / 2 };
    }
    // Titles of the topmost (last) visible sheet's buttons in order, or an empty list when no
    // sheet shows.
    std::vector<std::string> sheetTitles()
    {
        std::vector<std::string> titles;
        auto sheets = ActionSheet::visibleSheets();
        if (sheets.empty())
            return titles;
        for (std::size_t i = 0; i < sheets.back()->numberOfButtons(); ++i)
            titles.push_back(sheets.back()->buttonTitleAtIndex(static_cast<int>(i)));
        return titles;
    }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
    std::shared_ptr<MyWindow> window;
    TouchSynthesizer fingers;
    bool linkOrPictureServed { false };
};

// The link sheet's six rows in the order the sheet lists them; the index of "Copy Link" below is
// taken from this order.
const std::vector<std::string> kLinkRows
    = { "Open in New Window", "Open in Safari", "Post Link to Twitter", "Share Link to Facebook", "Send Link by email", "Copy Link" };
const std::vector<std::string> kPictureRows = { "Save Picture in Photos", "Lumorande Wallpaper", "Copy Picture" };

}

TEST(PageExtras, SecondaryClickOnALinkOrPictureOpensTheSheetWithItsRowsElseThePagesMenu)
{
    // A link around a picture lists the link rows first, then the picture rows.
    std::vector<std::string> both = kLinkRows;
    both.insert(both.end(), kPictureRows.begin(), kPictureRows.end());
    struct Case {
        const char* name;
        const char* url;
        std::string tags;
        std::string selection;
        std::vector<std::string> rows;
    };
    // "::" names no element and gets no sheet. The PDFs are served with empty tags: the plain PDF
    // still gets its one row, while the PDF under item/ gets none.
    const std::vector<Case> cases = {
        { "link", kLinkPage, "A||http%3A%2F%2Fpages.test%2Fnext||Next::", "", kLinkRows },
        { "picture", kLinkPage, "IMG||http://pages.test/cat.png::", "", kPictureRows },
        { "link around a picture", kLinkPage, "A||http%3A%2F%2Fpages.test%2Fnext||Next::IMG||http://pages.test/cat.png", "", both },
        { "plain text", kLinkPage, "P||words::", "", {} },
        { "nothing there", kLinkPage, "::", "", {} },
        { "text selected", kLinkPage, "A||http%3A%2F%2Fpages.test%2Fnext||Next::", "some words", {} },
        { "a PDF", "http://pages.test/paper.pdf", "", "", { "Save PDF Document" } },
        { "a read-later PDF", "http://pages.test/item/doc.pdf", "", "", {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ExtrasScreen screen;
        screen.serve(test.url, test.tags, test.selection);
        screen.load(3, test.url);

        const bool own = screen.secondaryClick(3);
        // own is true exactly when the program puts up its sheet, so the page's own menu stays
        // away.
        EXPECT_EQ(own, !test.rows.empty()) << "the page's own menu comes when the program shows none";
        EXPECT_EQ(screen.sheetTitles(), test.rows);
        EXPECT_EQ(screen.c().halo().isContextualSheetVisible(), !test.rows.empty());
        EXPECT_FALSE(screen.c().halo().isMenuVisible()) << "the sheet is no halo: loads go on";
    }
}

// The sheet's rows wait for the page's answer; the person may move on before it comes: a
// touch on the page, another secondary click, or another page view in the pane drops it.
TEST(PageExtras, ASecondaryClicksSheetIsDroppedWhenThePersonMovedOnBeforeThePageAnswered)
{
    struct Case {
        const char* name;
        std::function<void(ExtrasScreen&)> meanwhile;
    };
    const Case cases[] = {
        { "a touch on the page", [](ExtrasScreen& s) { s.fingers.tap(s.web(1).convertPointToView(s.middleIn(1), nullptr)); } },
        { "another secondary click",
            [](ExtrasScreen& s) {
                // This second click reports nothing under the pointer, so it gets the page's menu,
                // yet it still drops the first click's pending sheet.
                dynamic_cast<headless::WebViewDouble&>(s.web(1)).setPointerOverLinkOrPicture(false);
                EXPECT_FALSE(s.web(1).showsOwnMenuAtPoint(s.middleIn(1)));
            } },
        { "a new page view in the pane", [](ExtrasScreen& s) { s.c().webPanes().delayedReset(1, std::nullopt); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtrasScreen screen;
        screen.serve(kLinkPage, "A||http%3A%2F%2Fpages.test%2Fnext||Next::");
        screen.load(1, kLinkPage);
        auto& clicked = dynamic_cast<headless::WebViewDouble&>(screen.web(1));
        clicked.setPointerOverLinkOrPicture(true);
        // The first click must be claimed, or there would be no pending sheet to drop.
        ASSERT_TRUE(clicked.showsOwnMenuAtPoint(screen.middleIn(1)));
        c.meanwhile(screen);
        // One second lets the page's delayed answer arrive; the sheet must not open for it.
        screen.env.time.advance(1);
        EXPECT_TRUE(ActionSheet::visibleSheets().empty());
        EXPECT_FALSE(screen.c().halo().isContextualSheetVisible());
    }
}

TEST(PageExtras, SheetRowsActOnTheClickedLinkAndPaneAndDismissingClearsTheFlag)
{
    ExtrasScreen screen;
    screen.serve(kLinkPage, "A||http%3A%2F%2Fpages.test%2Fnext||Next::");
    screen.load(1, kLinkPage);
    screen.load(3, kLinkPage);
    // Pane 3 is made current so that the click on pane 1 has to move the current pane.
    screen.c().webPanes().showSelectedTab(3);

    // A click on pane 1 makes it the pane the sheet's commands act on.
    ASSERT_TRUE(screen.secondaryClick(1));
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 1);
    auto sheet = ActionSheet::visibleSheets().back();
    // The row index comes from kLinkRows, so it follows the sheet's order (5 here).
    sheet->tapButton(static_cast<int>(std::find(kLinkRows.begin(), kLinkRows.end(), "Copy Link") - kLinkRows.begin()));
    screen.env.time.advance(0.5);
    // The tags carried the link escaped (%3A%2F...), and the pasteboard holds it unescaped.
    // value_or("") turns a missing string into a failed comparison.
    EXPECT_EQ(Pasteboard::general().string().value_or(""), "http://pages.test/next");
    EXPECT_TRUE(ActionSheet::visibleSheets().empty());
    EXPECT_FALSE(screen.c().halo().isContextualSheetVisible());

    ASSERT_TRUE(screen.secondaryClick(3));
    // tapOutside closes the sheet without choosing a row.
    ActionSheet::visibleSheets().back()->tapOutside();
    EXPECT_FALSE(screen.c().halo().isContextualSheetVisible()) << "dismissed without a choice";

    // While the launcher is up nothing opens and the page's menu comes.
    screen.c().launcher().showLauncher();
    EXPECT_FALSE(screen.secondaryClick(3));
    EXPECT_TRUE(ActionSheet::visibleSheets().empty());
}

TEST(PageExtras, SelectionOfTheFirstPaneThatHasOne)
{
    ExtrasScreen screen;
    // Pane 1 has no selection, and panes 2 and 3 each have one; the answer is pane 2's, the first
    // non-empty in pane order.
    screen.serve("http://pages.test/one.html", "", "");
    screen.serve("http://pages.test/two.html", "", "words in two");
    screen.serve("http://pages.test/three.html", "", "words in three");
    screen.load(1, "http://pages.test/one.html");
    screen.load(2, "http://pages.test/two.html");
    screen.load(3, "http://pages.test/three.html");
    EXPECT_EQ(screen.c().pageGestures().getWebContentSelection(), "words in two");
}

TEST(PageExtras, PicturesAreWrappedIntoFigures)
{
    // Each <img> goes into its own <figure> followed by a space. A <br> right after a picture
    // stays inside that picture's figure. HTML without pictures comes back unchanged, with no
    // added space.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "<p>no pictures</p>", "<p>no pictures</p>" },
        { "<p>a</p><img src=a.png>", "<p>a</p><figure><img src=a.png></figure> " },
        { "<img src=a.png><br><img src=b.png>", "<figure><img src=a.png><br></figure> <figure><img src=b.png></figure> " },
    };
    for (const auto& [html, expected] : cases)
        EXPECT_EQ(PageGestures::insertFigureTag(html), expected) << html;
}

// While memory stays short, pane 1 starts afresh on its page every three seconds; once
// memory is back that stops and the panes take touches.
TEST(PageExtras, InteractionWaitsForMemoryRenewingPaneOne)
{
    ExtrasScreen screen;
    screen.serve(kLinkPage, "");
    screen.load(1, kLinkPage);
    // 4000 KiB free counts as short memory here, and 900000 KiB below counts as enough.
    DeviceInfo::override({ .freeMemoryKiB = std::optional<std::uint64_t>(4000) });
    auto webView = [&] { return screen.c().webPanes().pane(1)->views().webView; };
    auto before = webView();
    // Pane 1's web view is replaced at once, before any clock time passes.
    screen.c().pageGestures().activateInteraction();
    EXPECT_NE(webView(), before) << "pane 1 starts afresh on its page";
    EXPECT_TRUE(screen.env.logged("Memory interaction Avalaible 4000"));
    // One second lets the new view make its load request.
    screen.env.time.advance(1.0);
    ASSERT_TRUE(webView()->request());
    EXPECT_EQ(webView()->request()->url().absoluteString(), kLinkPage) << "the new view reloads the same page";
    before = webView();
    // 2.5 more seconds bring the total to 3.5 since activation, past the three-second retry.
    screen.env.time.advance(2.5);
    EXPECT_NE(webView(), before) << "memory still short three seconds later";

    DeviceInfo::override({ .freeMemoryKiB = std::optional<std::uint64_t>(900000) });
    // Interaction is turned off here so that turning it back on can be seen.
    screen.c().panesArea()->setUserInteractionEnabled(false);
    before = webView();
    // The next check finds memory back: the view stays the same and interaction is enabled again.
    screen.env.time.advance(3.5);
    EXPECT_EQ(webView(), before);
    EXPECT_TRUE(screen.c().panesArea()->isUserInteractionEnabled());
    screen.env.time.advance(3.5);
    EXPECT_EQ(webView(), before) << "no more retries";
}

TEST(PageExtras, ThreeFingerDragOnThePanesMovesPaneThreesTopEdge)
{
    ExtrasScreen screen;
    screen.c().webPanes().showSelectedTab(3);
    auto& pane3 = *screen.c().webPanes().pane(3)->views().browserView;
    const double before = pane3.frame().origin.y;
    // Three fingers start at y 700 and move up 40 points four times: 700 − 4 × 40 = 540, with
    // their centre at x 340.
    auto fingers = screen.fingers.touchDown(std::vector<Point> { { 300, 700 }, { 340, 700 }, { 380, 700 } });
    for (int step = 0; step < 4; ++step) {
        for (auto& touch : fingers)
            screen.fingers.moveTo(touch, Point { touch->locationInWindow().x, touch->locationInWindow().y - 40 });
    }
    screen.fingers.lift(fingers);
    // The fingers' centre ended at y 540 of the window; the edge lies a bar above it.
    const double centre = screen.c().view()->convertPointFromView(Point { 340, 540 }, nullptr).y;
    EXPECT_NE(pane3.frame().origin.y, before);
    EXPECT_NEAR(pane3.frame().origin.y, centre - 44, 1);
}
