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
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct PaneScreen {
    explicit PaneScreen(DeviceIdiom idiom = DeviceIdiom::Tablet) : env(idiom)
    {
        c().networkMonitor().setConnected(true);
        for (int n = 1; n <= 3; ++n)
            pane(n).closeTabButton = Button::create(ButtonType::Custom);
    }
    testsupport::MainScreenUnderTest& c() { return main; }
    PaneState& pane(int n) { return *main.webPanes().pane(n); }
    std::string shownURL(int n)
    {
        env.time.advance(0.1);
        // The last request the pane's web view was asked to load.
        auto web = std::dynamic_pointer_cast<headless::WebViewDouble>(pane(n).webView);
        return web && !web->requests().empty() ? web->requests().back().url().absoluteString() : std::string();
    }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
};

}

TEST(PaneLayout, ClosingIsTwoStagedAndTheLastClosedPaneClearsTheTabs)
{
    PaneScreen screen;
    for (int n = 1; n <= 3; ++n)
        screen.pane(n).browserView->setHidden(false);
    screen.c().paneLayout().toggleBrowserView(2);
    EXPECT_FALSE(screen.pane(2).browserView->isHidden());
    EXPECT_TRUE(screen.pane(2).closeTabButton->isHidden());
    screen.env.time.advance(0.3);
    EXPECT_TRUE(screen.pane(2).browserView->isHidden());

    screen.c().paneLayout().toggleBrowserView(1);
    screen.c().paneLayout().toggleBrowserView(3);
    screen.env.time.advance(0.3);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(screen.pane(n).browserView->isHidden());
        EXPECT_EQ(screen.pane(n).selTab->alpha(), 0);
        EXPECT_TRUE(screen.pane(n).addTabButton->isHidden());
    }

    // Opening pane 1 with the others closed puts it at the top; pane 2 then takes its edge.
    screen.pane(1).browserView->setFrame(Rect(0, 300, 768, 200));
    screen.c().paneLayout().toggleBrowserView(1);
    EXPECT_EQ(screen.pane(1).browserView->frame().origin.y, 0);
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 1);
    screen.c().paneLayout().toggleBrowserView(2);
    EXPECT_EQ(screen.pane(2).browserView->frame().origin.y, 0);
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 2);
}

TEST(PaneLayout, TriViewTakesTheWholeAreaAndItsEndGivesThePanesBack)
{
    for (bool landscape : { false, true }) {
        SCOPED_TRACE(landscape);
        PaneScreen screen;
        screen.c().screenWindow().startIn(landscape ? InterfaceOrientation::LandscapeRight : InterfaceOrientation::Portrait);
        for (bool documentShown : { false, true }) {
            SCOPED_TRACE(documentShown);
            // With the document open or put away, the three panes take the whole area.
            screen.c().documentEditor().documentWindow()->setHidden(!documentShown);
            std::array<Rect, 3> before;
            for (int n = 1; n <= 3; ++n)
                before[n - 1] = screen.pane(n).browserView->frame();
            const double width = landscape ? 1024 : 768;
            screen.c().paneLayout().toggleTriView();
            const Rect third = screen.pane(3).browserView->frame(), second = screen.pane(2).browserView->frame();
            const Rect first = screen.pane(1).browserView->frame();
            EXPECT_EQ(third.minY(), 0);
            EXPECT_EQ(second.minY(), 0);
            EXPECT_EQ(third.maxX(), second.minX()) << "panes 3 and 2 meet with no gap";
            EXPECT_EQ(second.maxX(), width);
            EXPECT_NEAR(first.minY(), third.maxY(), 0.01) << "pane 1 lies under them";
            EXPECT_EQ(first.width(), width);
            // Each page ends where its sheet does.
            for (int n = 1; n <= 3; ++n) {
                const Rect sheet = screen.pane(n).browserView->frame();
                EXPECT_LE(screen.pane(n).webView->frame().maxY(), sheet.height() + 0.5) << "pane " << n;
            }
            screen.c().paneLayout().toggleTriView();
            EXPECT_FALSE(screen.c().paneLayout().isTriViewActive());
            for (int n = 1; n <= 3; ++n) {
                const Rect after = screen.pane(n).browserView->frame();
                EXPECT_EQ(after.minY(), before[n - 1].minY()) << "pane " << n << " goes back";
                EXPECT_EQ(after.width(), width) << "pane " << n;
            }
        }
    }
}

TEST(PaneLayout, DragMovesOnlyPaneThreeAndSplitOpensTheNeighbour)
{
    PaneScreen screen;
    screen.c().webPanes().setCurrentLumorandeViewId(3);
    screen.c().paneLayout().dragBrowsersView(Point { 0, 30 });
    EXPECT_EQ(screen.pane(3).browserView->frame().origin.y, 0);
    screen.c().paneLayout().dragBrowsersView(Point { 0, 300 });
    EXPECT_EQ(screen.pane(3).browserView->frame().origin.y, 256);
    screen.c().webPanes().setCurrentLumorandeViewId(1);
    screen.c().paneLayout().dragBrowsersView(Point { 0, 500 });
    EXPECT_EQ(screen.pane(3).browserView->frame().origin.y, 256);
    EXPECT_TRUE(Animation::areAnimationsEnabled());

    screen.pane(2).browserView->setHidden(true);
    screen.c().paneLayout().contextToolBarAnimation();
    double H = screen.c().availableHeight();
    EXPECT_FALSE(screen.pane(2).browserView->isHidden());
    EXPECT_EQ(screen.pane(1).browserView->frame().origin.y, (H - 44) * 0.5);
    EXPECT_EQ(screen.pane(2).browserView->frame().origin.y, 0);
}

TEST(PaneNavigation, BackAndForwardKeepTheIndexInsideTheHistory)
{
    PaneScreen screen;
    PaneState& second = screen.pane(2);
    screen.c().webPanes().browserForward(2);
    EXPECT_EQ(second.historyIdx, 0);
    EXPECT_EQ(screen.shownURL(2), "");

    second.history = { "http://one.example/", "http://two.example/" };
    second.historyIdx = 0;
    screen.c().webPanes().browserBack(2);
    EXPECT_EQ(second.historyIdx, 0);
    EXPECT_TRUE(second.isGoingBack);
    EXPECT_EQ(screen.shownURL(2), "http://one.example/");
    screen.c().webPanes().browserForward(2);
    screen.c().webPanes().browserForward(2);
    EXPECT_EQ(second.historyIdx, 1);
    EXPECT_EQ(screen.shownURL(2), "http://two.example/");
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 2);

    // Offline, nothing moves.
    screen.c().networkMonitor().setConnected(false);
    screen.c().webPanes().browserBack(2);
    EXPECT_EQ(second.historyIdx, 1);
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
    screen.env.time.advance(2);
    screen.c().openNewTabPage(2);
    screen.env.time.advance(2);
    screen.c().webPanes().delayedReset(2, net::URLRequest(*net::URL::parse("http://web.example/")));
    screen.env.time.advance(2);
    ASSERT_EQ(second.history.size(), 3u);

    screen.c().webPanes().browserBack(2);
    screen.env.time.advance(2);
    EXPECT_EQ(second.currentURL, "lumorande://TopSites");
    EXPECT_TRUE(second.webStop->isHidden());

    screen.c().webPanes().browserBack(2);
    screen.env.time.advance(2);
    EXPECT_EQ(screen.shownURL(2), copy);
    EXPECT_TRUE(second.webStop->isHidden()) << "the pane came to rest";
    EXPECT_FALSE(second.activityInd->isAnimating());

    // An entry that names nothing loadable leaves the pane at rest.
    second.history = { "not an address" };
    second.historyIdx = 0;
    screen.c().webPanes().browserBack(2);
    screen.env.time.advance(2);
    EXPECT_TRUE(second.webStop->isHidden());
}

TEST(PaneNavigation, PaneThreeCommandsOpenFeedItemsBesideTheFeed)
{
    PaneScreen screen;
    screen.c().sendPageCommand("lumorande://RSSitemDetail::link::http://news.example/item::browser::2");
    EXPECT_EQ(screen.shownURL(3), "http://news.example/item");
    EXPECT_EQ(screen.pane(3).currentURL, "http://news.example/item");
    // Feed in pane 2: the item shows in pane 3, which becomes the current tab.
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 3);

    screen.c().sendPageCommand("lumorande://RSSitemDetail::link::file:///etc/passwd::browser::1");
    EXPECT_NE(screen.shownURL(2), "file:///etc/passwd");
}
