// Pane layout, tabs and history navigation on a built main screen with the headless web
// view and the virtual clock.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/PaneLayout.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/ScreenWindow.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Builds the main screen with the headless web view and a virtual clock, then checks how its three
// web panes close, arrange, drag and navigate. PaneScreen holds the start-up environment and the
// screen under test. Each test drives the pane layout or the web panes through it, then advances
// the clock so delayed layout and load steps run before frames, history indexes or requested URLs
// are checked. Every screen starts connected, and panes 1 to 3 each get a custom close-tab button
// before any test step.
struct PaneScreen {
    explicit PaneScreen(DeviceIdiom idiom = DeviceIdiom::Tablet) : env(idiom)
    {
        // Back and forward do nothing offline, as the last navigation test shows, so each screen
        // starts online.
        c().networkMonitor().setConnected(true);
        // The closing test expects this button to be hidden after the first toggle, so each pane
        // needs one bound.
        for (int n = 1; n <= 3; ++n)
            pane(n).outletsForBinding().closeTabButton = Button::create(ButtonType::Custom);
    }
    testsupport::MainScreenUnderTest& c() { return main; }
    // The pane is dereferenced without a check, so n must name an existing pane, 1 to 3 here.
    PaneState& pane(int n) { return *main.webPanes().pane(n); }
    std::string shownURL(int n)
    {
        // Loads are scheduled, so 0.1 of virtual time lets a pending request reach the web view
        // before it is read.
        env.time.advance(0.1);
        // The last request the pane's web view was asked to load.
        auto web = std::dynamic_pointer_cast<headless::WebViewDouble>(pane(n).views().webView);
        // Gives an empty string when the view is not the headless double or was never asked to
        // load, as for forward on an empty history.
        return web && !web->requests().empty() ? web->requests().back().url().absoluteString() : std::string();
    }

    // Members are built in declaration order, so the environment exists before the screen under
    // test and outlives it.
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
};

}

TEST(PaneLayout, ClosingIsTwoStagedAndTheLastClosedPaneClearsTheTabs)
{
    PaneScreen screen;
    for (int n = 1; n <= 3; ++n)
        screen.pane(n).views().browserView->setHidden(false);
    screen.c().paneLayout().toggleBrowserView(2);
    // Closing takes two stages: the first toggle only hides the close-tab button and leaves the
    // pane visible.
    EXPECT_FALSE(screen.pane(2).views().browserView->isHidden());
    EXPECT_TRUE(screen.pane(2).views().closeTabButton->isHidden());
    // After 0.3 of virtual time the delayed second stage hides the pane.
    screen.env.time.advance(0.3);
    EXPECT_TRUE(screen.pane(2).views().browserView->isHidden());

    screen.c().paneLayout().toggleBrowserView(1);
    screen.c().paneLayout().toggleBrowserView(3);
    screen.env.time.advance(0.3);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(screen.pane(n).views().browserView->isHidden());
        // Once every pane is closed the tabs are cleared: the selected tab fades to alpha 0 and
        // the add-tab button hides.
        EXPECT_EQ(screen.pane(n).views().selTab->alpha(), 0);
        EXPECT_TRUE(screen.pane(n).views().addTabButton->isHidden());
    }

    // Opening pane 1 with the others closed puts it at the top; pane 2 then takes its edge.
    screen.pane(1).views().browserView->setFrame(Rect(0, 300, 768, 200));
    // The pane was moved to y 300 first, so an origin of 0 shows that opening alone puts it at the
    // top.
    screen.c().paneLayout().toggleBrowserView(1);
    EXPECT_EQ(screen.pane(1).views().browserView->frame().origin.y, 0);
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 1);
    screen.c().paneLayout().toggleBrowserView(2);
    EXPECT_EQ(screen.pane(2).views().browserView->frame().origin.y, 0);
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 2);
}

// The tablet at its own size keeps its own arrangements: the three panes under a strip for
// their titles and the halves that put pane 1 below the area. Each way back gives the panes the places they had.
TEST(PaneLayout, TheTabletAtItsOwnSizeKeepsItsArrangements)
{
    struct Case {
        bool landscape;
        Rect third, second, first, page;
        double firstPage, titleX, titleWidth;
    };
    // One case per orientation. In portrait the two upper panes are 380 wide at x 0 and 388, and
    // pane 1 spans the full 768 below them.
    for (const Case& want :
        { Case { false, Rect(0, 22, 380, 524), Rect(388, 22, 380, 524), Rect(0, 551, 768, 407), Rect(0, 44, 380, 480), 363, 20, 360 },
            Case { true, Rect(0, 22, 506, 424), Rect(517, 22, 506, 424), Rect(0, 450, 1024, 251), Rect(0, 44, 506, 380), 207, 50, 380 } }) {
        SCOPED_TRACE(want.landscape);
        PaneScreen screen;
        screen.c().screenWindow().startIn(want.landscape ? InterfaceOrientation::LandscapeRight : InterfaceOrientation::Portrait);
        PaneLayout& layout = screen.c().paneLayout();
        ASSERT_TRUE(layout.atTabletSize());
        // Read once per orientation and used for the half-and-half origins below.
        const double H = screen.c().paneLayout().availableHeight();
        for (bool documentShown : { false, true }) {
            SCOPED_TRACE(documentShown);
            // Each arrangement is checked with the document window hidden and again with it shown.
            screen.c().documentEditor().documentWindow()->setHidden(!documentShown);
            const std::array<double, 3> before = layout.paneOrigins();

            layout.toggleTriView();
            EXPECT_EQ(screen.pane(3).views().browserView->frame(), want.third);
            EXPECT_EQ(screen.pane(2).views().browserView->frame(), want.second);
            EXPECT_EQ(screen.pane(1).views().browserView->frame(), want.first);
            for (int n : { 2, 3 }) {
                EXPECT_EQ(screen.pane(n).views().webView->frame(), want.page) << "pane " << n;
                // The title in the strip above its pane, its address on the bar.
                const Rect title = screen.pane(n).views().title->convertRectToView(
                    screen.pane(n).views().title->bounds(), screen.pane(n).views().browserView->superview().get());
                // The title's x is relative to its pane. In portrait, pane 2 at x 388 puts its
                // title at 388 + 20 = 408.
                EXPECT_EQ(title.minX(), want.titleX + screen.pane(n).views().browserView->frame().minX()) << "pane " << n;
                EXPECT_EQ(title.width(), want.titleWidth);
                EXPECT_EQ(title.minY(), 0) << "pane " << n << "'s title lies in the strip";
                EXPECT_GE(screen.pane(n).views().URLSearchInput->frame().minY(), 0);
            }
            EXPECT_EQ(screen.pane(1).views().webView->frame().minY(), 44);
            EXPECT_EQ(screen.pane(1).views().webView->frame().height(), want.firstPage);
            layout.toggleTriView();
            EXPECT_FALSE(layout.isTriViewActive());
            EXPECT_EQ(layout.paneOrigins(), before) << "the three panes' way back";
            for (int n = 1; n <= 3; ++n)
                EXPECT_EQ(screen.pane(n).views().browserView->frame().width(), want.landscape ? 1024 : 768) << "pane " << n;

            for (int n = 1; n <= 3; ++n)
                screen.pane(n).views().browserView->setHidden(false);
            const std::array<double, 3> stacked = layout.paneOrigins();
            layout.showBrowser3();
            // The first origin is H - 44 (704 in landscape), the second is half of H - 44, and the
            // last is 0.
            EXPECT_EQ(layout.paneOrigins(), (std::array<double, 3> { want.landscape ? 704 : H - 44, (H - 44) * 0.5, 0 }));
            layout.showBrowser3();
            EXPECT_EQ(layout.paneOrigins(), stacked) << "half and half's way back";

            // Restores the saved origins, so the second pass over documentShown starts from the
            // same arrangement.
            layout.setPaneOrigins(before);
        }
    }
}

TEST(PaneLayout, DragMovesOnlyPaneThreeAndSplitOpensTheNeighbour)
{
    PaneScreen screen;
    screen.c().webPanes().setCurrentLumorandeViewId(3);
    // A drag of 30 leaves pane 3 at 0 and a drag of 300 leaves it at 256, so the origin is not
    // simply the drag offset.
    screen.c().paneLayout().dragBrowsersView(Point { 0, 30 });
    EXPECT_EQ(screen.pane(3).views().browserView->frame().origin.y, 0);
    screen.c().paneLayout().dragBrowsersView(Point { 0, 300 });
    EXPECT_EQ(screen.pane(3).views().browserView->frame().origin.y, 256);
    screen.c().webPanes().setCurrentLumorandeViewId(1);
    // With pane 1 current, a drag leaves pane 3 where it was.
    screen.c().paneLayout().dragBrowsersView(Point { 0, 500 });
    EXPECT_EQ(screen.pane(3).views().browserView->frame().origin.y, 256);
    EXPECT_TRUE(Animation::areAnimationsEnabled());

    screen.pane(2).views().browserView->setHidden(true);
    // Pane 2 is hidden first, so this call has to show it. Pane 2 then takes the top and pane 1
    // starts half of H - 44 down.
    screen.c().paneLayout().contextToolBarAnimation();
    double H = screen.c().paneLayout().availableHeight();
    EXPECT_FALSE(screen.pane(2).views().browserView->isHidden());
    EXPECT_EQ(screen.pane(1).views().browserView->frame().origin.y, (H - 44) * 0.5);
    EXPECT_EQ(screen.pane(2).views().browserView->frame().origin.y, 0);
}

TEST(PaneNavigation, BackAndForwardKeepTheIndexInsideTheHistory)
{
    PaneScreen screen;
    PaneState& second = screen.pane(2);
    // Forward on an empty history keeps the index at 0 and asks the view to load nothing.
    screen.c().webPanes().browserForward(2);
    EXPECT_EQ(second.historyIdx(), 0);
    EXPECT_EQ(screen.shownURL(2), "");

    second.history().push("http://one.example/");
    second.history().push("http://two.example/");
    // With the index back at the first entry, back cannot move further but still marks the pane as
    // going back and loads that entry.
    second.history().returnTo(0);
    screen.c().webPanes().browserBack(2);
    EXPECT_EQ(second.historyIdx(), 0);
    EXPECT_TRUE(second.isGoingBack());
    EXPECT_EQ(screen.shownURL(2), "http://one.example/");
    screen.c().webPanes().browserForward(2);
    // Two forwards from index 0 stop at 1, the last of the two entries.
    screen.c().webPanes().browserForward(2);
    EXPECT_EQ(second.historyIdx(), 1);
    EXPECT_EQ(screen.shownURL(2), "http://two.example/");
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 2);

    // Offline, nothing moves.
    screen.c().networkMonitor().setConnected(false);
    screen.c().webPanes().browserBack(2);
    EXPECT_EQ(second.historyIdx(), 1);
}

TEST(PaneNavigation, BackAndForwardReachFilesAndTheNewTabPage)
{
    PaneScreen screen;
    PaneState& second = screen.pane(2);
    // A read-later copy in its item folder, the New Tab page, then a web page.
    const std::string folder = Folders::documents() + "/.lumorande_docs/0F8B7C1E-2D3A-4B5C-8D9E-0A1B2C3D4E5F";
    ASSERT_TRUE(FileManager::createDirectory(folder, Intermediates::Create).ok());
    ASSERT_TRUE(FileManager::writeData(folder + "/page.html", std::string_view("<html><body>kept</body></html>")).ok());
    const std::string copy = net::URL::fileURL(folder + "/page.html").absoluteString();
    screen.c().webPanes().delayedReset(2, net::URLRequest(*net::URL::parse(copy)));
    // Each delayed reset needs virtual time to load before the next step, so three loads leave
    // three history entries.
    screen.env.time.advance(2);
    screen.c().openNewTabPage(2);
    screen.env.time.advance(2);
    screen.c().webPanes().delayedReset(2, net::URLRequest(*net::URL::parse("http://web.example/")));
    screen.env.time.advance(2);
    ASSERT_EQ(second.history().size(), 3u);

    screen.c().webPanes().browserBack(2);
    screen.env.time.advance(2);
    EXPECT_EQ(second.currentURL(), "lumorande://TopSites");
    EXPECT_TRUE(second.views().webStop->isHidden());

    screen.c().webPanes().browserBack(2);
    screen.env.time.advance(2);
    // Two steps back reach the saved file copy, which is requested by its file URL.
    EXPECT_EQ(screen.shownURL(2), copy);
    EXPECT_TRUE(second.views().webStop->isHidden()) << "the pane came to rest";
    EXPECT_FALSE(second.views().activityInd->isAnimating());

    // An entry that names nothing loadable leaves the pane at rest.
    second.history().clear();
    // After clear the only entry is unparseable, and back leaves the stop button hidden.
    second.history().push("not an address");
    screen.c().webPanes().browserBack(2);
    screen.env.time.advance(2);
    EXPECT_TRUE(second.views().webStop->isHidden());
}

TEST(PaneNavigation, PaneThreeCommandsOpenFeedItemsBesideTheFeed)
{
    PaneScreen screen;
    // The command names an item link and pane 2. The link loads in pane 3, which becomes the
    // current pane.
    screen.c().sendPageCommand("lumorande://RSSitemDetail::link::http://news.example/item::browser::2");
    EXPECT_EQ(screen.shownURL(3), "http://news.example/item");
    EXPECT_EQ(screen.pane(3).currentURL(), "http://news.example/item");
    // Feed in pane 2: the item shows in pane 3, which becomes the current tab.
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 3);

    // A file URL sent with pane 1 must not appear as what pane 2 was asked to load.
    screen.c().sendPageCommand("lumorande://RSSitemDetail::link::file:///etc/passwd::browser::1");
    EXPECT_NE(screen.shownURL(2), "file:///etc/passwd");
}
