// Each arrangement of the panes, followed by the next command a person gives, in the real
// window with the real mouse and keys: an address typed for a pane, a new document, find on
// page, a page kept in the library opened again, a resize of the window, and each way back.
// The whole layout is checked after every step, and every command is seen to do what it
// says where the person looks.

#include "DesktopJourney.h"

#include "browser/FindOnPage.h"
#include "browser/PaneLayout.h"
#include "browser/WebPanes.h"
#include "mainscreen/ThumbImageView.h"
#include "peers/OriginServer.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

#include <cmath>
#include <tuple>

using namespace platform;
using journey::AnimationClock;
using journey::LayoutCheck;

namespace {

class ArrangementThenCommand : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        site = std::make_unique<peers::OriginServer>();
        for (const char* name : { "one", "two", "three", "kept" }) {
            site->route(std::string("/") + name,
                peers::Answer::text(std::string("<html><head><title>Page ") + name
                        + "</title></head><body style='background:#fff'><h1>Page " + name
                        + "</h1><p>Words on the page, a tide among them.</p></body></html>",
                    "text/html"));
        }
    }

    void TearDown() override
    {
        site.reset();
        journey::DesktopJourney::TearDown();
    }

    std::shared_ptr<View> mainBar() { return named("mainToolBar"); }

    // Presses the main tool bar's arrangement button (or the document alone's way back).
    void arrange(const std::string& action, const std::string& step)
    {
        const auto before = arrangement();
        press(action, action == "toggleBrowsersView" ? mainView() : mainBar());
        EXPECT_TRUE(waitFor([&] { return arrangement() != before; })) << step << ": the button changes the arrangement";
        expectSoundLayout(step);
    }

    // The page of pane `number` shows with a useful height.
    void expectPageInSight(int number, const std::string& step)
    {
        LayoutCheck check(*screen, *window, shown);
        EXPECT_GE(check.shownPageHeight(number), check.usefulPageHeight()) << step << ": pane " << number << "'s page comes into sight";
    }

    // Types the address into the URL bar and presses Return; the page loads in pane `number`.
    void typeAddress(int number, const std::string& path, const std::string& step)
    {
        journey::Pane state = pane(number);
        state.forgetPageReport();
        auto field = named<TextField>("URLToolBarTextField");
        ASSERT_TRUE(waitFor([&] { return field->isFirstResponder() && AnimationClock::settled(); })) << step << ": the URL bar comes up";
        journey::type(site->url(path));
        ASSERT_TRUE(waitFor([&] { return field->text() == site->url(path); })) << step << ": the bar reads " << field->text();
        guitest::pressKey("Return");
        EXPECT_TRUE(waitFor([&] {
            return state.hasPageReport() && !state.webView()->isLoading() && state.loadedAddress() == site->url(path);
        })) << step
            << ": the page opens in pane " << number;
        expectSoundLayout(step);
        expectPageInSight(number, step);
    }

    // From pane `number`'s own magnifier, which a blank pane shows.
    void typeAddressForPane(int number, const std::string& path, const std::string& step)
    {
        press("newURL" + std::to_string(number), pane(number).browserView());
        typeAddress(number, path, step);
    }

    // Ctrl+N: a new document, in sight and taking the typing.
    void newDocumentFromTheKeys(const std::string& step)
    {
        auto document = named("scribelsView");
        const long before = document->tag();
        guitest::pressKeys({ "Control_L", "n" });
        ASSERT_TRUE(waitFor([&] { return document->tag() != before; })) << step << ": Ctrl+N makes a document";
        expectSoundLayout(step);
        EXPECT_TRUE(LayoutCheck(*screen, *window, shown).shownDocument()) << step << ": the new document is in sight";
    }

    // Ctrl+F on the current pane's page: the find bar comes inside the window at the foot of
    // a page that shows; Escape closes it and the panes stay as they were.
    void findOnThePage(const std::string& step)
    {
        const auto tops = paneTops();
        guitest::pressKeys({ "Control_L", "f" });
        auto field = named<TextField>("findOnPage");
        ASSERT_TRUE(waitFor([&] { return field->isFirstResponder() && screen->findOnPage().isOpen(); })) << step << ": the find bar opens";
        journey::type("tide");
        guitest::pressKey("Return");
        auto counter = named<SegmentedControl>("findOnPageControl");
        EXPECT_TRUE(waitFor([&] { return counter->titleForSegment(1) == "1/1"; }))
            << step << ": the page's word is found, " << counter->titleForSegment(1);
        expectSoundLayout(step);
        const int number = currentPane().number();
        expectPageInSight(number, step);
        guitest::pressKey("Escape");
        ASSERT_TRUE(waitFor([&] { return !screen->findOnPage().isOpen() && AnimationClock::settled(); })) << step << ": Escape closes it";
        expectSoundLayout(step + ", closed");
        EXPECT_EQ(paneTops(), tops) << step << ": the panes are back where they were";
    }

    // The panes' places, whether they lie side by side, and where the main tool bar lies
    // (aside while the document is alone).
    std::tuple<std::array<double, 3>, bool, double> arrangement()
    {
        return { paneTops(), screen->paneLayout().isTriViewActive(), mainBar()->frame().minX() };
    }

    std::array<double, 3> paneTops()
    {
        return { pane(1).browserView()->frame().minY(), pane(2).browserView()->frame().minY(), pane(3).browserView()->frame().minY() };
    }

    // Keeps pane 3's page in the library, as its bar's add button does; its icon, for
    // opening it again.
    std::shared_ptr<ThumbImageView> keepAPage()
    {
        screen->webPanes().setCurrentLumorandeViewId(3);
        press("newURL3", pane(3).browserView());
        typeAddress(3, "/kept", "a page to keep");
        press("addNewIcon3", pane(3).browserView());
        auto row = named<ScrollView>("bookmarksScrollView");
        std::shared_ptr<ThumbImageView> icon;
        EXPECT_TRUE(waitFor([&] {
            for (const auto& child : row->subviews()) {
                if (auto thumb = std::dynamic_pointer_cast<ThumbImageView>(child); thumb && !thumb->isHidden())
                    icon = thumb;
            }
            return icon && isLauncherShown();
        })) << "the launcher comes up with the bookmark's icon";
        EXPECT_TRUE(waitFor([&] { return !isLauncherShown() && AnimationClock::settled(); })) << "and goes down again";
        expectSoundLayout("keeping a page");
        return icon;
    }

    // Opens the launcher with Ctrl+O and the kept page from its bookmarks.
    void openKeptPage(const std::shared_ptr<ThumbImageView>& icon, const std::string& step)
    {
        ASSERT_TRUE(icon);
        guitest::pressKeys({ "Control_L", "o" });
        ASSERT_TRUE(waitFor([&] { return isLauncherShown() && AnimationClock::settled(); })) << step << ": the launcher shows";
        auto segments = named<SegmentedControl>("launcherControl");
        const Rect bar = segments->convertRectToView(segments->bounds(), nullptr);
        clickAt({ bar.minX() + bar.width() / double(segments->numberOfSegments()) / 2, bar.midY() });
        ASSERT_TRUE(waitFor([&] { return segments->selectedSegmentIndex() == 0 && AnimationClock::settled(); }));
        clickOn(*icon);
        ASSERT_TRUE(waitFor([&] { return !isLauncherShown(); })) << step << ": the launcher goes";
        EXPECT_TRUE(waitFor([&] {
            const journey::Pane opened = currentPane();
            return !opened.webView()->isLoading() && opened.loadedAddress() == site->url("/kept");
        })) << step
            << ": the kept page opens in the current pane";
        expectSoundLayout(step);
        expectPageInSight(currentPane().number(), step);
    }

    void resizeTo(int width, int height, const std::string& step)
    {
        shown->resize(width, height);
        ASSERT_TRUE(waitFor([&] {
            const Size size = guitest::windowSize(*shown);
            const double scale = shown->contentScale();
            return size.width == width && size.height == height && (width > height) == isLandscape()
                && std::abs(scale * window->bounds().width() - width) < 1 && std::abs(scale * window->bounds().height() - height) < 1
                && AnimationClock::settled();
        })) << step;
        expectSoundLayout(step);
    }

    std::unique_ptr<peers::OriginServer> site;
};

}

// The issue's own step: an address typed for a folded pane opens there and the pane
// unfolds, its page in sight, its neighbours' bars in sight too.
TEST_F(ArrangementThenCommand, AnAddressTypedForAFoldedPaneUnfoldsIt)
{
    expectSoundLayout("the first start");
    for (int number : { 2, 1 }) {
        const std::string step = "an address typed for folded pane " + std::to_string(number);
        typeAddressForPane(number, "/one", step);
        EXPECT_EQ(currentPane().number(), number) << step;
        for (int other = 1; other <= 3; ++other) {
            LayoutCheck check(*screen, *window, shown);
            EXPECT_NEAR(check.visiblePart(*pane(other).toolBar()).height(), 44, 1) << step << ": pane " << other << "'s bar shows";
        }
    }
}

// The large search mark of an empty pane is a button: a click on it opens the URL bar for
// that pane, and the address typed there opens in it.
TEST_F(ArrangementThenCommand, AnEmptyPanesSearchMarkOpensItsAddressField)
{
    int clicked = 0;
    for (int number : { 3, 2 }) {
        const std::string step = "pane " + std::to_string(number) + "'s search mark clicked";
        auto mark = named("logoGoogle" + std::to_string(number));
        ASSERT_TRUE(mark);
        if (mark->isHidden() || !window->bounds().contains(journey::centreInWindow(*mark)))
            continue;
        ++clicked;
        clickOn(*mark);
        typeAddress(number, number == 3 ? "/three" : "/two", step);
        EXPECT_EQ(currentPane().number(), number) << step;
        EXPECT_TRUE(waitFor([&] { return mark->isHidden(); })) << step << ": the pane holds a page now, and the mark goes";
    }
    EXPECT_GT(clicked, 0) << "an empty pane shows its search mark at the start";
}

// Half and half, then each next command; the way back after each.
TEST_F(ArrangementThenCommand, HalfAndHalfThenTheNextCommand)
{
    resizeTo(1920, 1080, "a wide window");
    auto icon = keepAPage();

    arrange("showBrowser3", "half and half");
    typeAddressForPane(1, "/one", "half and half, an address for pane 1");
    arrange("showBrowser3", "half and half after an address");
    arrange("showBrowser3", "half and half, again");
    typeAddressForPane(2, "/two", "half and half, an address for pane 2");
    newDocumentFromTheKeys("half and half, Ctrl+N");
    arrange("showBrowser3", "half and half after Ctrl+N");
    findOnThePage("half and half, Ctrl+F");
    openKeptPage(icon, "half and half, the launcher's page");
    resizeTo(1024, 768, "half and half, the window resized");
    arrange("showBrowser3", "half and half at the tablet's size");
    arrange("showBrowser3", "half and half's way back");
    EXPECT_TRUE(LayoutCheck(*screen, *window, shown).shownDocument()) << "the way back shows the document";
}

// The three panes side by side, then each next command; the way back after each.
TEST_F(ArrangementThenCommand, ThreePanesThenTheNextCommand)
{
    resizeTo(1920, 1080, "a wide window");
    auto icon = keepAPage();

    arrange("toggleTriView", "the three panes");
    // F6 round the panes, which lie whole side by side; the document behind them is passed.
    for (int step = 0; step < 4; ++step) {
        const int before = currentPane().number();
        guitest::pressKey("F6");
        const std::string name = "the three panes, F6 from pane " + std::to_string(before);
        EXPECT_TRUE(waitFor([&] { return currentPane().number() != before && currentPane().webView()->isFirstResponder(); }))
            << name << ": the keyboard goes to the next pane's page";
        EXPECT_FALSE(documentTextView()->isFirstResponder()) << name << ": not to the document the panes cover";
        expectSoundLayout(name);
    }
    for (int number : { 1, 2 })
        typeAddressForPane(number, "/two", "the three panes, an address for pane " + std::to_string(number));
    findOnThePage("the three panes, Ctrl+F");
    newDocumentFromTheKeys("the three panes, Ctrl+N");
    EXPECT_FALSE(screen->paneLayout().isTriViewActive()) << "the new document ends the three panes";
    arrange("toggleTriView", "the three panes after Ctrl+N");
    openKeptPage(icon, "the three panes, the launcher's page");
    resizeTo(1024, 768, "the three panes, the window resized");
    arrange("toggleTriView", "the three panes' way back");
    EXPECT_TRUE(LayoutCheck(*screen, *window, shown).shownDocument()) << "the way back shows the document";
}

// The document alone, then each next command: what a page is opened for comes back into
// sight with the panes.
TEST_F(ArrangementThenCommand, TheDocumentAloneThenTheNextCommand)
{
    resizeTo(1920, 1080, "a wide window");
    auto icon = keepAPage();

    arrange("showScribels", "the document alone");
    newDocumentFromTheKeys("the document alone, Ctrl+N");
    guitest::pressKeys({ "Control_L", "l" });
    typeAddress(currentPane().number(), "/three", "the document alone, Ctrl+L and an address");
    arrange("showScribels", "the document alone again");
    openKeptPage(icon, "the document alone, the launcher's page");
    arrange("showScribels", "the document alone once more");
    resizeTo(1024, 768, "the document alone, the window resized");
    arrange("toggleBrowsersView", "the document alone's way back");
    EXPECT_TRUE(LayoutCheck(*screen, *window, shown).shownDocument()) << "the way back shows the document";
}
