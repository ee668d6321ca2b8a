// The main tool bar's slide, the side toolbar, the launcher's maximized layout, the banner's
// shape as the screen turns, and the history recording that keeps nothing: a built main
// screen in a window, fingers from the touch synthesiser, the virtual clock.

#include "StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "editor/DocumentEditor.h"
#include "library/DbManager.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/LibraryRecording.h"
#include "mainscreen/ToolBarSlides.h"

#include "platform/ui/AdBanner.h"
#include "platform/ui/Application.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Members are built in declaration order: the start-up environment first, then the main screen,
// then the 768 by 1024 window, then the touch synthesiser, which needs the window.
struct SlidesScreen {
    SlidesScreen() : window(std::make_shared<Window>(Rect(0, 0, 768, 1024))), fingers(window)
    {
        window->makeKeyAndVisible();
        window->addSubview(main.view());
        env.time.advance(1);
    }
    testsupport::MainScreenUnderTest& mainScreen() { return main; }
    double y(const std::shared_ptr<View>& v) { return v->frame().origin.y; }
    // Takes the point at x and half the view's height in the view's own space and converts it to
    // window coordinates. For a 44-high bar and x 400 that is local (400, 22).
    Point inWindow(const std::shared_ptr<View>& v, double x)
    {
        return v->convertPointToView(Point { x, v->bounds().size.height / 2 }, nullptr);
    }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
    std::shared_ptr<Window> window;
    TouchSynthesizer fingers;
};

}

// A vertical swipe on the main tool bar uncovers the document area; the next covers it.
TEST(ToolBarSlides, SwipesOnTheMainToolBarUncoverAndCoverTheDocumentArea)
{
    SlidesScreen screen;
    auto& ui = screen.mainScreen();
    // The swipes start mid-height on the tool bar, 400 points from its left edge.
    const Point start = screen.inWindow(ui.mainToolBar(), 400);
    screen.fingers.drag(start, Point { start.x, start.y + 80 }, 6, 0.2);
    // After the 80-point downward drag the bar sits at 300, the panes area 44 below it at 344, and
    // the curtain is shown at the bar's top.
    EXPECT_EQ(screen.y(ui.mainToolBar()), 300);
    EXPECT_EQ(screen.y(ui.panesArea()), 344);
    EXPECT_EQ(screen.y(ui.frontCurtain()), 300);
    EXPECT_FALSE(ui.frontCurtain()->isHidden());
    EXPECT_TRUE(ui.documentEditor().scribelsVisible());

    screen.env.time.advance(1);
    const Point lowered = screen.inWindow(ui.mainToolBar(), 400);
    screen.fingers.drag(lowered, Point { lowered.x, lowered.y - 80 }, 6, 0.2);
    // The upward drag returns the bar to 0. The panes area and the hidden curtain both sit at 44,
    // just under the bar.
    EXPECT_EQ(screen.y(ui.mainToolBar()), 0);
    EXPECT_EQ(screen.y(ui.panesArea()), 44);
    EXPECT_EQ(screen.y(ui.frontCurtain()), 44);
    EXPECT_TRUE(ui.frontCurtain()->isHidden());
    EXPECT_FALSE(ui.documentEditor().scribelsVisible());
}

// A swipe to the right on the shared browser buttons brings the side toolbar in; it goes
// away by itself five seconds later.
TEST(ToolBarSlides, SwipeBringsTheSideToolbarWhichHidesAfterItsDelay)
{
    SlidesScreen screen;
    auto& ui = screen.mainScreen();
    const auto& side = ui.toolBarSlides().lateralToolbar();
    ASSERT_TRUE(side);
    // The side toolbar starts at x = -45 and the swipe brings it to 0.
    EXPECT_EQ(side->frame().origin.x, -45);
    const Point start = screen.inWindow(ui.browserButtons(), 20);
    screen.fingers.drag(start, Point { start.x + 90, start.y }, 6, 0.2);
    EXPECT_EQ(side->frame().origin.x, 0);
    // Checking at 4.5 seconds and again at 5.5 seconds brackets the hiding delay.
    screen.env.time.advance(4.5);
    EXPECT_EQ(side->frame().origin.x, 0);
    screen.env.time.advance(1);
    EXPECT_EQ(side->frame().origin.x, -45);
}

TEST(ToolBarSlides, LauncherMaximizedLayoutShowsTheWholePanelAndEndsWithTheLauncher)
{
    SlidesScreen screen;
    auto& ui = screen.mainScreen();
    auto& panel = ui.launcher().views().launcherView;
    // A first toggle while the launcher is hidden must leave it unmaximized.
    ui.toolBarSlides().maximizeMinimizeLauncher();
    EXPECT_FALSE(ui.launcher().isLauncherMaximized()) << "nothing to resize while the launcher is down";

    ui.launcher().showLauncher();
    const double shown = screen.y(panel);
    ui.toolBarSlides().maximizeMinimizeLauncher();
    EXPECT_TRUE(ui.launcher().isLauncherMaximized());
    // When maximized, the panel's bottom edge meets the main view's bottom.
    EXPECT_EQ(screen.y(panel) + panel->frame().size.height, ui.view()->bounds().size.height);
    ui.toolBarSlides().maximizeMinimizeLauncher();
    EXPECT_FALSE(ui.launcher().isLauncherMaximized());
    EXPECT_EQ(screen.y(panel), shown);

    // Maximizing and then hiding checks that hiding also clears the maximized state and parks the
    // panel at 1030, below the 1024-high window.
    ui.toolBarSlides().maximizeMinimizeLauncher();
    ui.launcher().hideLauncher(true);
    EXPECT_FALSE(ui.launcher().isLauncherMaximized());
    EXPECT_EQ(screen.y(panel), 1030);
}

TEST(ToolBarSlides, TurningTheScreenGivesTheBannerItsShape)
{
    SlidesScreen screen;
    auto& banner = *screen.mainScreen().banner();
    // Upside-down portrait returns the portrait identifier, just as plain portrait does.
    EXPECT_EQ(banner.currentContentSizeIdentifier(), kAdBannerContentSizeIdentifierPortrait);
    ASSERT_TRUE(Application::shared().rotateTo(InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(banner.currentContentSizeIdentifier(), kAdBannerContentSizeIdentifierLandscape);
    ASSERT_TRUE(Application::shared().rotateTo(InterfaceOrientation::PortraitUpsideDown));
    EXPECT_EQ(banner.currentContentSizeIdentifier(), kAdBannerContentSizeIdentifierPortrait);
}

TEST(ToolBarSlides, HistoryRecordingKeepsNothingInTheLibrary)
{
    SlidesScreen screen;
    auto& ui = screen.mainScreen();
    // Each table's record count, read with an empty filter, is taken before updateHistory and
    // compared after it. The table's name is printed on a mismatch.
    const char* tables[] = { "bookmarks_table", "RSS_table", "readlater_table", "scribels_table" };
    std::vector<std::size_t> before;
    for (const char* table : tables)
        before.push_back(ui.library().getLumoRecords_filter(table, "").size());
    ui.libraryRecording().updateHistory();
    for (std::size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(ui.library().getLumoRecords_filter(tables[i], "").size(), before[i]) << tables[i];
}
