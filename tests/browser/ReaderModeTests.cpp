// Reader mode in the panes: which scripts go into the page, what the pane records as its
// address, and the pane's look afterwards.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/InPageScripts.h"
#include "browser/ReadingList.h"
#include "browser/WebPanes.h"
#include "mainscreen/NetworkMonitor.h"
#include "speech/ReadAloud.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using ReaderFollowUp = ReadingList::ReaderFollowUp;

namespace {

// Sets up a main screen whose panes one to three each show their own page of one test site, one
// second of virtual time after the loads began.
struct ReaderScreen {
    ReaderScreen()
    {
        main.networkMonitor().setConnected(true);
        // Reader and read-aloud buttons are given before the tests, as the checks read their
        // hidden state; the read-aloud button starts hidden so showing it can be seen.
        main.webPanes().outletsForBinding().readerButton = Button::create(ButtonType::Custom);
        main.webPanes().outletsForBinding().readAloudButton = Button::create(ButtonType::Custom);
        main.webPanes().views().readAloudButton->setHidden(true);
        // One pattern answers all three pane addresses with the same short article.
        env.world->pagesMatching("http://site.test/*").html = "<html><head><title>A</title></head><body><p>text</p></body></html>";
        for (int n = 1; n <= 3; ++n) {
            pane(n).outletsForBinding().haloBrowserMenuButton = Button::create(ButtonType::Custom);
            pane(n).views().webView->loadRequest(net::URLRequest(*net::URL::parse("http://site.test/page" + std::to_string(n))));
        }
        env.time.advance(1);
    }

    PaneState& pane(int n) { return *main.webPanes().pane(n); }
    std::shared_ptr<headless::WebViewDouble> web(int n)
    {
        return std::dynamic_pointer_cast<headless::WebViewDouble>(pane(n).views().webView);
    }
    // Counts exact matches among the scripts the pane's view has run, so a script run twice counts
    // 2.
    int evaluated(int n, const std::string& script)
    {
        const auto& scripts = web(n)->evaluatedScripts();
        return static_cast<int>(std::count(scripts.begin(), scripts.end(), script));
    }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
};

}

TEST(ReaderMode, PanesOneAndTwoCleanTheirPageAndRecordItsAddress)
{
    struct Case {
        int pane;
        bool thenRead;
        bool feedShown;
        const char* init;
        bool busy;
    };
    // The argument each pane and follow-up hands to articleReader.init comes from this table; only
    // pane one with no follow-up keeps its spinner and stop button showing.
    const Case cases[] = {
        { 1, false, false, "articleReader.init(4)", true },
        { 2, false, false, "articleReader.init(5)", false },
        { 1, true, false, "articleReader.init(1)", false },
        { 2, true, true, "articleReader.init(2)", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.init) + (c.feedShown ? " feed" : ""));
        ReaderScreen screen;
        ASSERT_FALSE(screen.main.inPageScripts().readerJS().empty());
        PaneState& state = screen.pane(c.pane);
        // With the feed shown, the pane records the feed's address instead of its page's.
        screen.main.readingList().setRSSActivated(c.pane, c.feedShown);
        screen.main.readingList().setRSSfeeds(c.pane, "http://feeds.test/news.rss");

        screen.main.readingList().readerWebsite(c.pane, c.thenRead ? ReaderFollowUp::TranslateOrReadAloud : ReaderFollowUp::Keep);

        EXPECT_TRUE(screen.main.readingList().isReaderActivated(c.pane));
        EXPECT_FALSE(screen.main.webPanes().views().readAloudButton->isHidden());
        EXPECT_TRUE(screen.main.webPanes().views().readerButton->isHidden());
        EXPECT_EQ(state.currentURL(), c.feedShown ? "http://feeds.test/news.rss" : "http://site.test/page" + std::to_string(c.pane));
        EXPECT_EQ(screen.evaluated(c.pane, screen.main.inPageScripts().readerJS()), 1);
        EXPECT_EQ(screen.evaluated(c.pane, c.init), 1);
        // Cases that go on to read aloud or translate are not checked for the pane's look.
        if (!c.thenRead) {
            EXPECT_EQ(state.views().activityInd->isAnimating(), c.busy);
            EXPECT_EQ(state.views().webStop->isHidden(), !c.busy);
            EXPECT_FALSE(state.views().haloBrowserMenuButton->isHidden());
        }
        // The notification runs its course.
        screen.env.time.advance(5);
    }
}

TEST(ReaderMode, PaneThreeCleansOnceAndThenOnlyReadsAloud)
{
    ReaderScreen screen;
    PaneState& third = screen.pane(3);

    // In pane three a plain clean runs the init script but leaves reader mode off and the spinner
    // running.
    screen.main.readingList().readerWebsite(3, ReaderFollowUp::Keep);
    EXPECT_EQ(screen.evaluated(3, "articleReader.init(6)"), 1);
    EXPECT_FALSE(screen.main.readingList().isReaderActivated(3));
    EXPECT_TRUE(third.views().activityInd->isAnimating());

    // The first request to read aloud reads nothing yet; the second cleans the page and turns
    // reader mode on.
    screen.main.readingList().readerWebsite(3, ReaderFollowUp::TranslateOrReadAloud);
    EXPECT_EQ(screen.evaluated(3, "document.body.innerText"), 0);
    screen.main.readingList().readerWebsite(3, ReaderFollowUp::TranslateOrReadAloud);
    EXPECT_EQ(screen.evaluated(3, "articleReader.init(3)"), 1);
    EXPECT_TRUE(screen.main.readingList().isReaderActivated(3));
    // The second request reads the clean page aloud at once.
    EXPECT_EQ(screen.evaluated(3, "document.body.innerText"), 1);
}

TEST(ReaderMode, CompletionsThatReadAloudReachTheSpeechFeature)
{
    struct Case {
        const char* command;
        int readPane;
    };
    // readPane names the pane whose text is read aloud; 0 means no pane reads, so each pane must
    // run no innerText script.
    const Case cases[] = {
        { "lumorande://readerFinished=3", 3 },
        { "lumorande://translationFinished=4", 1 },
        { "lumorande://translationFinished=5", 2 },
        { "lumorande://translationFinished=6", 3 },
        { "lumorande://translationFinished=2", 0 },
        { "lumorande://readerFinished=6", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ReaderScreen screen;
        screen.main.sendPageCommand(c.command);
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(screen.evaluated(n, "document.body.innerText"), n == c.readPane ? 1 : 0) << "pane " << n;
        // The notices run their course.
        screen.env.time.advance(10);
    }

    // The talk command speaks its text.
    ReaderScreen screen;
    // The idle timer is enabled first, so finding it disabled afterwards shows the talk command
    // started speech; the language the feature reports is checked as it stands.
    Application::shared().setIdleTimerDisabled(false);
    screen.main.sendPageCommand("lumorande://ktalk::hello::EnglishGb");
    EXPECT_EQ(screen.main.readAloud().TTSLang(), "EnglishUs");
    EXPECT_TRUE(Application::shared().isIdleTimerDisabled()) << "the speech request went out";
    // Speech is stopped and time moved on so nothing carries past the test.
    screen.main.readAloud().stopTTS();
    screen.env.time.advance(10);
}

TEST(ReaderMode, ZoomStepsRunTheUtilityScriptFirst)
{
    ReaderScreen screen;
    screen.main.readingList().readerZoom(2, ReadingList::ReaderZoom::In);
    screen.main.readingList().readerZoom(2, ReadingList::ReaderZoom::Out);
    const auto& scripts = screen.web(2)->evaluatedScripts();
    ASSERT_GE(scripts.size(), 4u);
    // Only the last four scripts are compared: the utility script runs again before each zoom
    // step.
    std::vector<std::string> tail(scripts.end() - 4, scripts.end());
    EXPECT_EQ(tail,
        (std::vector<std::string> {
            screen.main.inPageScripts().utilsJS(), "increaseFontSize()", screen.main.inPageScripts().utilsJS(), "decreaseFontSize()" }));
    // A page without the utility functions is left as it was.
    EXPECT_EQ(screen.web(2)->documentHTML().find("font-size"), std::string::npos);
}
