// A window of a desktop's shape is filled: the screen takes the window's width, the tool
// bars span it with their right-hand buttons at its right edge, and the layout stays whole
// through the everyday steps and through a resize, on the tablet and on the phone.

#include "DesktopJourney.h"

#include "peers/OriginServer.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toolbar.h"

#include <cmath>
#include <sstream>

using namespace platform;
using journey::AnimationClock;

namespace {

// The window's own colour around a screen that does not fill it.
constexpr std::uint32_t kLetterbox = 0x1E1E1E;

class WideWindowJourney : public journey::DesktopJourney {
protected:
    void SetUp() override { startAs(DeviceIdiom::Tablet); }

    void startAs(DeviceIdiom idiom)
    {
        DeviceInfo::setIdiom(idiom);
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server = std::make_unique<peers::OriginServer>();
        server->route("/words",
            peers::Answer::text("<html><head><title>Words</title></head><body style='background:#fff'>"
                                "<p>Some words on a page.</p></body></html>",
                "text/html"));
    }

    void TearDown() override
    {
        server.reset();
        journey::DesktopJourney::TearDown();
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
    }

    // Drags the window to a size wider than tall and waits for the screen to take its
    // shape: landscape, the device's height scaled to the window's height.
    void resizeTo(int width, int height)
    {
        shown->resize(width, height);
        ASSERT_TRUE(waitFor([&] {
            const Size size = guitest::windowSize(*shown);
            return size.width == width && size.height == height && isLandscape()
                && std::abs(shown->contentScale() * window->bounds().size.height - height) < 1 && AnimationClock::settled();
        })) << "the screen takes the shape of a "
            << width << " x " << height << " window";
    }

    // The window shows the screen from edge to edge, and the bars' right-hand buttons sit at
    // the right edge.
    void expectFilled(const std::string& step)
    {
        const Size size = guitest::windowSize(*shown);
        std::string band;
        EXPECT_TRUE(waitFor([&] {
            band.clear();
            for (double share : { 0.3, 0.5, 0.8 }) {
                const int y = int(size.height * share);
                for (int x : { 1, int(size.width) - 2 }) {
                    if (guitest::windowPixel(*shown, x, y) == kLetterbox)
                        band += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
            return band.empty();
        })) << step
            << ": the dark band beside the screen shows at" << band << " of the " << size.width << " x " << size.height << " window";
        const double right = window->bounds().size.width;
        auto gapToRightEdge = [&](const View& view) { return right - view.convertRectToView(view.bounds(), nullptr).maxX(); };
        EXPECT_LT(gapToRightEdge(*named("haloBrowserMenu")), 16) << step << ": the halo button sits at the right edge";
        if (auto newTab = pane(3).newTabButton(); newTab && !newTab->isHidden()) {
            EXPECT_LT(gapToRightEdge(*newTab), 16) << step << ": pane 3's new tab button sits at the right edge";
        }
        EXPECT_EQ(named("mainToolBar")->frame().width(), right) << step << ": the main tool bar spans the window";
    }

    void openPageInPaneThree(const std::string& step)
    {
        auto web = loadIntoPane(3, server->url("/words")).webView();
        EXPECT_TRUE(waitFor([&] { return web->frame().width() == window->bounds().size.width; }))
            << step << ": the page spans the window, " << web->frame().width() << " points of " << window->bounds().size.width;
        expectSoundLayout(step);
    }

    // The launcher lies over the document while it shows: the layout is checked once it
    // has gone again.
    void openLauncher(const std::string& step)
    {
        press("toggleLauncher3", pane(3).toolBar());
        ASSERT_TRUE(waitFor([&] { return isLauncherShown() && AnimationClock::settled(); })) << "the launcher shows";
        const View& panel = *named("launcherView");
        EXPECT_EQ(panel.convertRectToView(panel.bounds(), nullptr).width(), window->bounds().size.width)
            << step << ": the launcher spans the window";
        const View& close = *named("closeIcon");
        EXPECT_LT(window->bounds().size.width - close.convertRectToView(close.bounds(), nullptr).maxX(), 16)
            << step << ": the launcher's close button sits at the right edge";
        clickOn(close);
        ASSERT_TRUE(waitFor([&] { return !isLauncherShown() && AnimationClock::settled(); })) << "the launcher goes";
        expectSoundLayout(step);
    }

    std::unique_ptr<peers::OriginServer> server;
};

}

// 1280 x 800 and 1920 x 1080 are filled from edge to edge; a page, a new document and the
// launcher show whole there, and a resize lays the screen out again.
TEST_F(WideWindowJourney, WideWindowsAreFilledAndStayWholeThroughTheSteps)
{
    resizeTo(1280, 800);
    expectFilled("at 1280 x 800");
    expectSoundLayout("at 1280 x 800");

    resizeTo(1920, 1080);
    expectFilled("at 1920 x 1080");
    expectSoundLayout("at 1920 x 1080");
    openPageInPaneThree("a page at 1920 x 1080");

    // A new document from the document's halo.
    const long before = named("scribelsView")->tag();
    const Rect titleFrame = documentTitleField()->frame();
    clickAt(named("scribelToolBar")->convertPointToView({ titleFrame.minX() - 2, titleFrame.midY() }, nullptr));
    ASSERT_TRUE(waitFor([&] { return touchedDocumentToolbar(); })) << "the touch lay on the document tool bar";
    clickOn(*named("haloBrowserMenu"));
    chooseHaloItem("scribelKey");
    ASSERT_TRUE(waitFor([&] { return named("scribelsView")->tag() != before; })) << "NEW DOC makes a document";
    expectSoundLayout("a new document at 1920 x 1080");
    const View& full = *named("maximizeEditor");
    EXPECT_LT(window->bounds().size.width - full.convertRectToView(full.bounds(), nullptr).maxX(), 16)
        << "the document's full-screen button sits at the right edge";

    openLauncher("the launcher at 1920 x 1080");

    resizeTo(1280, 800);
    expectFilled("back at 1280 x 800");
    expectSoundLayout("back at 1280 x 800");
}

// The phone's screen fills its own window and a wide one, its controls whole at each step.
TEST_F(WideWindowJourney, ThePhoneShowsEveryControlWholeInItsWindowAndAWideOne)
{
    TearDown();
    startAs(DeviceIdiom::Phone);
    if (IsSkipped() || HasFatalFailure())
        return;
    expectSoundLayout("the phone's first start");
    openPageInPaneThree("a page on the phone");
    openLauncher("the launcher on the phone");

    resizeTo(1280, 800);
    expectFilled("the phone at 1280 x 800");
    expectSoundLayout("the phone at 1280 x 800");
    openPageInPaneThree("a page on the phone at 1280 x 800");
    openLauncher("the launcher on the phone at 1280 x 800");
}
