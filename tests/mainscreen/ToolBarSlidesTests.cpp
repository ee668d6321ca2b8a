// The main tool bar's slide, the side toolbar, the launcher's maximized layout, the banner's
// shape as the screen turns, and the history recording that keeps nothing: a built main
// screen in a window, fingers from the touch synthesiser, the virtual clock.

#include "StartUpEnvironment.h"
#include "mainscreen/LumorandeViewController.h"

#include "library/DbManager.h"

#include "platform/ui/AdBanner.h"
#include "platform/ui/Application.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct SlidesScreen {
    SlidesScreen() : controller(env.buildController()), window(std::make_shared<Window>(Rect(0, 0, 768, 1024))), fingers(window)
    {
        window->makeKeyAndVisible();
        window->addSubview(controller->view());
        env.time.advance(1);
    }
    LumorandeViewController& c() { return *controller; }
    double y(const std::shared_ptr<View>& v) { return v->frame().origin.y; }
    Point inWindow(const std::shared_ptr<View>& v, double x)
    {
        return v->convertPointToView(Point { x, v->bounds().size.height / 2 }, nullptr);
    }

    mainscreentest::StartUpEnvironment env;
    std::shared_ptr<LumorandeViewController> controller;
    std::shared_ptr<Window> window;
    TouchSynthesizer fingers;
};

}

// A vertical swipe on the main tool bar uncovers the document area; the next covers it.
TEST(ToolBarSlides, SwipesOnTheMainToolBarUncoverAndCoverTheDocumentArea)
{
    SlidesScreen screen;
    auto& c = screen.c();
    const Point start = screen.inWindow(c.views.mainToolBar, 400);
    screen.fingers.drag(start, Point { start.x, start.y + 80 }, 6, 0.2);
    EXPECT_EQ(screen.y(c.views.mainToolBar), 300);
    EXPECT_EQ(screen.y(c.paneLayout().views().browsersRootView), 344);
    EXPECT_EQ(screen.y(c.views.frontalCortain), 300);
    EXPECT_FALSE(c.views.frontalCortain->isHidden());
    EXPECT_TRUE(c.documentEditor().isVisible());

    screen.env.time.advance(1);
    const Point lowered = screen.inWindow(c.views.mainToolBar, 400);
    screen.fingers.drag(lowered, Point { lowered.x, lowered.y - 80 }, 6, 0.2);
    EXPECT_EQ(screen.y(c.views.mainToolBar), 0);
    EXPECT_EQ(screen.y(c.paneLayout().views().browsersRootView), 44);
    EXPECT_EQ(screen.y(c.views.frontalCortain), 44);
    EXPECT_TRUE(c.views.frontalCortain->isHidden());
    EXPECT_FALSE(c.documentEditor().isVisible());
}

// A swipe to the right on the shared browser buttons brings the side toolbar in; it goes
// away by itself five seconds later.
TEST(ToolBarSlides, SwipeBringsTheSideToolbarWhichHidesAfterItsDelay)
{
    SlidesScreen screen;
    auto& c = screen.c();
    const auto& side = c.toolBarSlides().lateralToolbar();
    ASSERT_TRUE(side);
    EXPECT_EQ(side->frame().origin.x, -45);
    const Point start = screen.inWindow(c.browser.browsersMainToolbar, 20);
    screen.fingers.drag(start, Point { start.x + 90, start.y }, 6, 0.2);
    EXPECT_EQ(side->frame().origin.x, 0);
    screen.env.time.advance(4.5);
    EXPECT_EQ(side->frame().origin.x, 0);
    screen.env.time.advance(1);
    EXPECT_EQ(side->frame().origin.x, -45);
}

TEST(ToolBarSlides, LauncherMaximizedLayoutShowsTheWholePanelAndEndsWithTheLauncher)
{
    SlidesScreen screen;
    auto& c = screen.c();
    auto& panel = c.launcher().views().launcherView;
    c.maximizeMinimizeLauncher();
    EXPECT_FALSE(c.launcher().isMaximized()) << "nothing to resize while the launcher is down";

    c.showLauncher();
    const double shown = screen.y(panel);
    c.maximizeMinimizeLauncher();
    EXPECT_TRUE(c.launcher().isMaximized());
    EXPECT_EQ(screen.y(panel) + panel->frame().size.height, c.view()->bounds().size.height);
    c.maximizeMinimizeLauncher();
    EXPECT_FALSE(c.launcher().isMaximized());
    EXPECT_EQ(screen.y(panel), shown);

    c.maximizeMinimizeLauncher();
    c.hideLauncher(true);
    EXPECT_FALSE(c.launcher().isMaximized());
    EXPECT_EQ(screen.y(panel), 1030);
}

TEST(ToolBarSlides, TurningTheScreenGivesTheBannerItsShape)
{
    SlidesScreen screen;
    auto& banner = *screen.c().views.bannerView;
    EXPECT_EQ(banner.currentContentSizeIdentifier(), kAdBannerContentSizeIdentifierPortrait);
    ASSERT_TRUE(Application::shared().rotateTo(InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(banner.currentContentSizeIdentifier(), kAdBannerContentSizeIdentifierLandscape);
    ASSERT_TRUE(Application::shared().rotateTo(InterfaceOrientation::PortraitUpsideDown));
    EXPECT_EQ(banner.currentContentSizeIdentifier(), kAdBannerContentSizeIdentifierPortrait);
}

TEST(ToolBarSlides, HistoryRecordingKeepsNothingInTheLibrary)
{
    SlidesScreen screen;
    auto& c = screen.c();
    const char* tables[] = { "bookmarks_table", "RSS_table", "readlater_table", "scribels_table" };
    std::vector<std::size_t> before;
    for (const char* table : tables)
        before.push_back(c.dbManager->getLumoRecords_filter(table, "").size());
    c.updateHistory();
    for (std::size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(c.dbManager->getLumoRecords_filter(tables[i], "").size(), before[i]) << tables[i];
}
