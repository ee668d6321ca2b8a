// A window of a desktop's shape is filled: the screen takes the window's width, the tool
// bars span it with their right-hand buttons at its right edge, and the layout stays whole
// through the everyday steps and through a resize, on the tablet and on the phone.

#include "DesktopJourney.h"

#include "browser/FindOnPage.h"
#include "browser/PaneLayout.h"
#include "editor/TextStylePicking.h"
#include "peers/OriginServer.h"
#include "views/PVPopoverController.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

#include <array>
#include <cmath>
#include <iostream>
#include <sstream>

using namespace platform;
using journey::AnimationClock;
using journey::sendingControl;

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
        std::string lines;
        for (int i = 1; i <= 120; ++i)
            lines += "<p>Line " + std::to_string(i) + " of a long page.</p>";
        server->route("/long",
            peers::Answer::text("<html><head><title>Long</title></head><body style='background:#fff'>" + lines
                    + "<p id='last'>The last line.</p></body></html>",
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

    // The page's height a person sees, in the window's pixels.
    double pageHeightInPixels(int number)
    {
        return journey::LayoutCheck(*screen, *window, shown).shownPageHeight(number) * shown->contentScale();
    }

    // Scrolled to its end, the page shows its last line above its pane's lower edge, where
    // no other pane's bar lies (the layout check sees to that).
    void expectLastLineInSight(int number, const std::string& step)
    {
        auto web = pane(number).webView();
        EXPECT_TRUE(waitFor(
            [&] {
                return web->stringByEvaluatingJavaScriptFromString(
                           "window.scrollTo(0, document.documentElement.scrollHeight);"
                           "var r = document.getElementById('last').getBoundingClientRect();"
                           "(r.bottom <= window.innerHeight + 1 && r.top >= 0) ? 'seen' : r.bottom + ' of ' + window.innerHeight")
                    == "seen";
            },
            10))
            << step << ": the page's last line scrolls into sight";
    }

    // The panes' top edges, for a way back to compare with.
    std::array<double, 3> paneTops()
    {
        return { pane(1).browserView()->frame().minY(), pane(2).browserView()->frame().minY(), pane(3).browserView()->frame().minY() };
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

// A pop-over and a sheet open while the window is resized are laid out again for the new
// size, inside the window, and close as before.
TEST_F(WideWindowJourney, PopUpsOpenDuringAResizeAreLaidOutForTheNewSize)
{
    resizeTo(1920, 1080);
    auto textStyle = sendingControl(mainView(), "increaseDecreaseFontSize");
    ASSERT_TRUE(textStyle) << "the document bar has its text style button";
    auto popoverShows = [&] {
        const auto& popover = screen->textStylePicking().popover();
        return popover && popover->isPopoverVisible();
    };
    clickOn(*textStyle);
    ASSERT_TRUE(waitFor(popoverShows)) << "the text style pop-over opens";
    expectSoundLayout("the pop-over at 1920 x 1080");
    for (const Size size : { Size { 1280, 800 }, Size { 1024, 768 } }) {
        resizeTo(int(size.width), int(size.height));
        expectSoundLayout("the pop-over after a resize to " + std::to_string(int(size.width)));
    }
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !popoverShows(); })) << "Escape closes the pop-over";
    expectSoundLayout("the pop-over closed");

    resizeTo(1920, 1080);
    auto options = sendingControl(mainView(), "scribelToolbarOptions");
    ASSERT_TRUE(options) << "the document bar has its options button";
    clickOn(*options);
    ASSERT_TRUE(waitFor([] { return !ActionSheet::visibleSheets().empty(); })) << "the options sheet opens";
    expectSoundLayout("the sheet at 1920 x 1080");
    resizeTo(1024, 768);
    expectSoundLayout("the sheet after a resize");
    guitest::pressKey("Escape");
    ASSERT_TRUE(waitFor([] { return ActionSheet::visibleSheets().empty(); })) << "Escape closes the sheet";
    expectSoundLayout("the sheet closed");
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

// The arrangement buttons of the main tool bar, pressed with a long page in pane 3 in a wide
// window: each lays the panes out as its tooltip says, no pane's bar lies over another's
// page, every page's last line can be scrolled into sight, and each way back gives the
// screen it came from, the document in sight again.
TEST_F(WideWindowJourney, EachArrangementIsWholeAndItsWayBackGivesTheScreenBack)
{
    resizeTo(1920, 1080);
    auto web = loadIntoPane(3, server->url("/long")).webView();
    expectSoundLayout("a long page in pane 3");
    expectLastLineInSight(3, "the first arrangement");
    const auto first = paneTops();
    auto documentShows = [&] { return journey::LayoutCheck(*screen, *window).shownDocument() != nullptr; };
    ASSERT_TRUE(documentShows()) << "the document shows above the panes";
    auto bar = named("mainToolBar");

    // Half and half: pane 3 above pane 2, pane 1 folded to its bar at the bottom.
    press("showBrowser3", bar);
    ASSERT_TRUE(waitFor([&] { return paneTops()[2] == 0; })) << "pane 3 goes to the top";
    expectSoundLayout("half and half");
    auto tops = paneTops();
    EXPECT_TRUE(tops[2] < tops[1] && tops[1] < tops[0])
        << "pane 3 above pane 2 above pane 1: " << tops[2] << ", " << tops[1] << ", " << tops[0];
    journey::LayoutCheck check(*screen, *window, shown);
    EXPECT_NEAR(check.visiblePart(*pane(1).toolBar()).height(), 44, 1) << "pane 1's bar shows whole";
    EXPECT_NEAR(check.shownPageHeight(3), check.shownPageHeight(2) + 0.0, 12) << "panes 3 and 2 share the room";
    expectLastLineInSight(3, "half and half");
    press("showBrowser3", bar);
    ASSERT_TRUE(waitFor([&] { return paneTops() == first; })) << "pressed again, the panes go back where they were";
    expectSoundLayout("half and half again");
    EXPECT_EQ(paneTops(), first) << "pressed again, the panes go back where they were";
    EXPECT_TRUE(documentShows()) << "the document shows again after half and half";

    // The three panes: 3 and 2 side by side, 1 under them.
    press("toggleTriView", bar);
    ASSERT_TRUE(waitFor([&] { return pane(3).browserView()->frame().width() < window->bounds().size.width / 2 + 1; })) << "pane 3 narrows";
    expectSoundLayout("the three panes");
    const Rect third = pane(3).browserView()->frame(), second = pane(2).browserView()->frame(), one = pane(1).browserView()->frame();
    EXPECT_TRUE(std::abs(third.minY() - second.minY()) < 1 && third.maxX() <= second.minX() + 1 && one.minY() >= third.maxY() - 1)
        << "panes 3 and 2 side by side, pane 1 under them: " << third.minX() << ", " << third.minY() << ", " << third.width() << " x "
        << third.height() << "; " << second.minX() << ", " << second.minY() << "; pane 1 from " << one.minY();
    expectLastLineInSight(3, "the three panes");
    press("toggleTriView", bar);
    ASSERT_TRUE(waitFor([&] { return paneTops() == first && AnimationClock::settled(); })) << "the way back gives the panes back";
    expectSoundLayout("the three panes undone");
    EXPECT_EQ(paneTops(), first) << "the way back gives the panes back";
    EXPECT_TRUE(documentShows()) << "the document shows again after the three panes";

    // The document alone, and its way back.
    press("showScribels", bar);
    ASSERT_TRUE(waitFor([&] { return bar->frame().minX() > 0 && AnimationClock::settled(); })) << "the panes go aside";
    expectSoundLayout("the document alone");
    press("toggleBrowsersView", mainView());
    ASSERT_TRUE(waitFor([&] { return AnimationClock::settled() && named("mainToolBar")->frame().minX() == 0; }));
    expectSoundLayout("back from the document alone");
    EXPECT_TRUE(documentShows()) << "the way back from the document alone shows the document where it was";
    EXPECT_EQ(paneTops(), first);
    expectLastLineInSight(3, "back from the document alone");

    // The wheel turned past the page's end moves the page only, never the whole screen. Turned
    // back, the page leaves its end: then the turns before it have been handled too.
    guitest::moveMouse(*shown, journey::centreInWindow(*web));
    guitest::scrollWheel(150);
    guitest::scrollWheel(-5);
    ASSERT_TRUE(waitFor([&] {
        return web->stringByEvaluatingJavaScriptFromString(
                   "window.scrollY + window.innerHeight < document.documentElement.scrollHeight - 1 ? 'up' : 'end'")
            == "up";
    })) << "the wheel turned back moves the page";
    EXPECT_EQ(shown->stageShift(), Point(0, 0)) << "the screen stays in its place";
    expectSoundLayout("the wheel past the page's end");
}

// The tablet's screen at its own size, upright and on its side: the three panes lie under
// their titles' strip and the halves put pane 1 below the area, each whole, and each way
// back gives the screen it came from.
TEST_F(WideWindowJourney, TheTabletAtItsOwnSizeKeepsItsArrangements)
{
    auto bar = named("mainToolBar");
    for (bool landscape : { false, true }) {
        const std::string side = landscape ? "on its side" : "upright";
        if (landscape)
            resizeTo(1024, 768);
        ASSERT_EQ(window->bounds().size.width, landscape ? 1024 : 768) << "the tablet's own width " << side;
        loadIntoPane(3, server->url("/long"));
        expectSoundLayout("a long page in pane 3 " + side);
        const auto first = paneTops();

        press("toggleTriView", bar);
        ASSERT_TRUE(waitFor([&] { return screen->paneLayout().isTriViewActive() && AnimationClock::settled(); }));
        expectSoundLayout("the three panes " + side);
        EXPECT_EQ(pane(3).browserView()->frame(), landscape ? Rect(0, 22, 506, 424) : Rect(0, 22, 380, 524));
        EXPECT_EQ(pane(2).browserView()->frame(), landscape ? Rect(517, 22, 506, 424) : Rect(388, 22, 380, 524));
        EXPECT_EQ(pane(1).browserView()->frame(), landscape ? Rect(0, 450, 1024, 251) : Rect(0, 551, 768, 407));
        const View& title = *pane(3).title();
        const Rect titleFrame = title.convertRectToView(title.bounds(), named("browsersRootView").get());
        EXPECT_EQ(titleFrame.minY(), 0) << "pane 3's title lies in the strip above it " << side;
        expectLastLineInSight(3, "the three panes " + side);
        press("toggleTriView", bar);
        ASSERT_TRUE(waitFor([&] { return paneTops() == first && AnimationClock::settled(); })) << "the way back " << side;
        expectSoundLayout("the three panes undone " + side);
        EXPECT_TRUE(journey::LayoutCheck(*screen, *window).shownDocument()) << "the document shows again " << side;

        press("showBrowser3", bar);
        ASSERT_TRUE(waitFor([&] { return paneTops()[2] == 0 && AnimationClock::settled(); })) << "half and half " << side;
        expectSoundLayout("half and half " + side);
        const double H = screen->paneLayout().availableHeight();
        EXPECT_EQ(paneTops(), (std::array<double, 3> { landscape ? 704 : H - 44, (H - 44) * 0.5, 0 })) << side;
        expectLastLineInSight(3, "half and half " + side);
        press("showBrowser3", bar);
        ASSERT_TRUE(waitFor([&] { return paneTops() == first && AnimationClock::settled(); })) << "half and half's way back " << side;
        expectSoundLayout("half and half undone " + side);
        EXPECT_TRUE(journey::LayoutCheck(*screen, *window).shownDocument()) << "the document shows again " << side;
    }
}

// Pages get room in every window beside the open document, which keeps a third of the
// screen for its text: a third of the window's height, and a useful share on the phone.
TEST_F(WideWindowJourney, APageTakesAThirdOfTheWindowBesideTheDocument)
{
    struct Size {
        int width, height;
        double share;
    };
    for (const Size& size : { Size { 1280, 800, 0.32 }, Size { 1920, 1080, 0.32 }, Size { 800, 600, 0.32 } }) {
        resizeTo(size.width, size.height);
        const std::string step = std::to_string(size.width) + " x " + std::to_string(size.height);
        loadIntoPane(3, server->url("/long"));
        expectSoundLayout("a page at " + step);
        const double height = pageHeightInPixels(3);
        std::cout << "[ MEASURED ] pane 3's page at " << step << ": " << height << " px\n";
        EXPECT_GE(height, size.share * size.height) << "the page's height at " << step;
        expectLastLineInSight(3, step);
    }
}

TEST_F(WideWindowJourney, APageTakesAUsefulShareOfThePhonesScreen)
{
    TearDown();
    startAs(DeviceIdiom::Phone);
    if (IsSkipped() || HasFatalFailure())
        return;
    loadIntoPane(3, server->url("/long"));
    expectSoundLayout("a page on the phone");
    const double height = pageHeightInPixels(3);
    const double windowHeight = guitest::windowSize(*shown).height;
    std::cout << "[ MEASURED ] pane 3's page on the phone: " << height << " px of " << windowHeight << "\n";
    // A little more than the document's text above it gets.
    EXPECT_GE(height, 0.25 * windowHeight);
    expectLastLineInSight(3, "the phone");
}

// Find on page in a wide window, from Ctrl+F: no on-screen keyboard takes room, so the find
// bar takes the foot of the page it searches; the panes stay where they were, the document
// and the bars below stay in sight, and the page's last line can still be reached. Done
// gives the page its room back.
TEST_F(WideWindowJourney, TheFindBarTakesTheFootOfThePageAndCoversNothingElse)
{
    resizeTo(1280, 800);
    journey::Pane state = loadIntoPane(3, server->url("/long"));
    expectSoundLayout("a long page in pane 3");
    const auto tops = paneTops();
    const double pageHeight = journey::LayoutCheck(*screen, *window, shown).shownPageHeight(3);
    const Rect page = state.webView()->convertRectToView(state.webView()->bounds(), nullptr);

    clickAt({ page.midX(), page.minY() + 40 });
    guitest::pressKeys({ "Control_L", "f" });
    auto field = named<TextField>("findOnPage");
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); })) << "Ctrl+F: the find field takes the typing";
    journey::type("Line");
    guitest::pressKey("Return");
    auto bar = named("searchToolBar");
    ASSERT_TRUE(waitFor([&] {
        return named<SegmentedControl>("findOnPageControl")->titleForSegment(1) == "+100" && AnimationClock::settled();
    })) << "the page's lines are found";
    expectSoundLayout("find on page at 1280 x 800");

    const Rect barFrame = bar->convertRectToView(bar->bounds(), nullptr);
    EXPECT_NEAR(barFrame.maxY(), page.maxY(), 1) << "the bar lies at the foot of the page";
    EXPECT_NEAR(barFrame.minX(), page.minX(), 1);
    EXPECT_NEAR(barFrame.width(), page.width(), 1);
    EXPECT_EQ(paneTops(), tops) << "the panes stay where they were";
    journey::LayoutCheck check(*screen, *window, shown);
    EXPECT_TRUE(check.shownDocument()) << "the document stays in sight";
    EXPECT_NEAR(check.shownPageHeight(3), pageHeight - barFrame.height(), 2) << "the page keeps its room less the bar's";
    // Below the bar lie the other panes' bars, drawn, not a blank sheet.
    const Rect below(0, barFrame.maxY(), window->bounds().width(), window->bounds().height() - barFrame.maxY());
    std::shared_ptr<Image> picture;
    ASSERT_TRUE(waitFor([&] { return bool(picture = shown->capture()); }));
    EXPECT_GT(shareNotOf(*picture, below, 0xFFFFFFFFu), 0.8) << "what lies below the find bar shows";
    expectLastLineInSight(3, "with the find bar open");

    press("searchToolBarDone", bar);
    ASSERT_TRUE(waitFor([&] { return !screen->findOnPage().isOpen() && AnimationClock::settled(); })) << "Done closes the find bar";
    expectSoundLayout("find on page done");
    EXPECT_EQ(paneTops(), tops);
    EXPECT_NEAR(journey::LayoutCheck(*screen, *window, shown).shownPageHeight(3), pageHeight, 1) << "the page has its room back";
}
