// Who may send a pane the application's command URLs: the rule table itself, then the
// panes on the headless web view, where pages and frames try to send commands and the
// bundle scripts report back through their web view's message handler.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/PageCommands.h"
#include "browser/ReadingList.h"
#include "browser/WebPanes.h"
#include "library/DbManager.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using browser::CommandOrigin;
using browser::CommandRoute;
using browser::PageCommandKind;
using ReaderFollowUp = ReadingList::ReaderFollowUp;
using platform::headless::PageNavigation;
using platform::headless::ScriptReply;
using platform::headless::WebViewDouble;

TEST(PageCommandGate, APaneTakesOnlyWhatItAskedFor)
{
    // Each origin is a route and three flags given by position. The route tells a script message
    // apart from a navigation.
    const CommandOrigin message { CommandRoute::ScriptMessage, true, false, false };
    const CommandOrigin pageScript { CommandRoute::Navigation, true, false, false };
    const CommandOrigin frame { CommandRoute::Navigation, false, true, false };
    const CommandOrigin feedTap { CommandRoute::Navigation, true, true, true };
    const CommandOrigin feedPageScript { CommandRoute::Navigation, true, false, true };
    const std::string feedItem = "lumorande://RSSitemDetail::link::http://news.example/1::browser::1";

    struct Case {
        const char* name;
        std::string url;
        CommandOrigin origin;
        bool awaitReader4;
        std::optional<std::string> ownLoad;
        bool taken;
    };
    // Read together, the cases give the rule. A completion is taken only as a script message, only
    // while awaited, and only with the same number, under either scheme. The own load is taken
    // only for the exact expected URL and not from a frame. A feed entry is taken only from a tap
    // on the feed page, and everything else is refused.
    const Case cases[] = {
        { "awaited completion as a message", "lumorande://readerFinished=4", message, true, std::nullopt, true },
        { "completion nobody asked for", "lumorande://readerFinished=4", message, false, std::nullopt, false },
        { "another completion than the awaited one", "lumorande://readerFinished=5", message, true, std::nullopt, false },
        { "awaited completion from a page's navigation", "lumorande://readerFinished=4", pageScript, true, std::nullopt, false },
        { "awaited completion from a frame", "lumorande://readerFinished=4", frame, true, std::nullopt, false },
        { "edition scheme, same rule", "tellora://readerFinished=4", message, true, std::nullopt, true },
        { "an outside page's speech command", "lumorande://ktalk::hello::EnglishUs", pageScript, false, std::nullopt, false },
        { "a message that is no completion", "lumorande://TopSites", message, false, std::nullopt, false },
        { "the application's own load", "lumorande://TopSites", pageScript, false, "lumorande://TopSites", true },
        { "own load, but from a frame", "lumorande://TopSites", frame, false, "lumorande://TopSites", false },
        { "a page's TopSites", "lumorande://TopSites", pageScript, false, std::nullopt, false },
        { "feed entry tapped on the feed page", feedItem, feedTap, false, std::nullopt, true },
        { "feed entry sent by a script", feedItem, feedPageScript, false, std::nullopt, false },
        { "feed entry from an outside page", feedItem, CommandOrigin { CommandRoute::Navigation, true, true, false }, false, std::nullopt,
            false },
        { "other command tapped on the feed page", "lumorande://kmemory", feedTap, false, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser::PageCommandGate gate;
        // Awaits ReaderFinished with number 4 only, so the cases with 5 or without an await are
        // refused.
        if (c.awaitReader4)
            gate.awaitCompletion(PageCommandKind::ReaderFinished, 4);
        if (c.ownLoad)
            gate.expectOwnCommandLoad(*c.ownLoad);
        // Each case uses a fresh gate, so an await or an expected load from one case never serves
        // another.
        EXPECT_EQ(gate.takesCommand(c.url, c.origin), c.taken);
        // An awaited completion or own load is used up; the feed page's entries stay.
        if (c.taken) {
            EXPECT_EQ(gate.takesCommand(c.url, c.origin), c.origin.onFeedPage);
        }
    }
}

TEST(PageCommandGate, AKindIsAwaitedUnderAnyOfItsNumbersAndTakenOnlyUnderItsOwn)
{
    browser::PageCommandGate gate;
    EXPECT_FALSE(gate.awaitsAnything());
    gate.awaitCompletion(PageCommandKind::ReaderFinished, 4);
    // Awaited without a number, and later taken without one.
    gate.awaitCompletion(PageCommandKind::TranslateWhenReady);
    // A command that is no completion is never awaited.
    gate.awaitCompletion(PageCommandKind::TopSites);
    EXPECT_TRUE(gate.awaits(PageCommandKind::ReaderFinished));
    EXPECT_TRUE(gate.awaits(PageCommandKind::TranslateWhenReady));
    // Awaiting two kinds says nothing of the other completion kinds.
    EXPECT_FALSE(gate.awaits(PageCommandKind::TranslationFinished));
    EXPECT_FALSE(gate.awaits(PageCommandKind::ShortenFinished));
    EXPECT_FALSE(gate.awaits(PageCommandKind::TopSites));

    // The number must match: 1 is refused, and the await of 4 is left in place for the next call.
    EXPECT_FALSE(gate.takeCompletion(PageCommandKind::ReaderFinished, 1));
    // Taking a completion uses it up, so the kind is no longer awaited afterwards.
    EXPECT_TRUE(gate.takeCompletion(PageCommandKind::ReaderFinished, 4));
    EXPECT_FALSE(gate.awaits(PageCommandKind::ReaderFinished));
    EXPECT_TRUE(gate.takeCompletion(PageCommandKind::TranslateWhenReady));
    // Once both awaited completions are taken, nothing is awaited.
    EXPECT_FALSE(gate.awaitsAnything());
}

namespace {

// A built main screen whose pane 1 shows an outside page and whose reader answers through
// the message handler, as the bundle's reader script does.
struct CommandScreen {
    CommandScreen()
    {
        main.setDeviceConnected(true);
        // Plain custom buttons are bound as the panes' reader, read-aloud and feed outlets before
        // any test uses them.
        main.webPanes().outletsForBinding().readerButton = Button::create(ButtonType::Custom);
        main.webPanes().outletsForBinding().readAloudButton = Button::create(ButtonType::Custom);
        main.webPanes().outletsForBinding().RSSButton = Button::create(ButtonType::Custom);
        // For each n from 4 to 6, articleReader.init(n) answers by posting readerFinished=n
        // through the message handler. The reader run on pane 1 below posts number 4.
        for (int n = 4; n <= 6; ++n) {
            const std::string init = "articleReader.init(" + std::to_string(n) + ")";
            env.world->answer(init, ScriptReply::posting("lumorande://readerFinished=" + std::to_string(n)));
        }
        // Every site.test page gets the same titled page.
        env.world->pagesMatching("http://site.test/*").html = "<html><head><title>Site</title></head><body><p>text</p></body></html>";
        main.webPanes().setCurrentLumorandeViewId(1);
    }

    PaneState& pane(int n) { return *main.webPanes().pane(n); }
    std::shared_ptr<WebViewDouble> web(int n) { return std::dynamic_pointer_cast<WebViewDouble>(pane(n).views().webView); }
    // Counts the rows of readlater_table, which show whether a reader completion reached the
    // reading list.
    int readLaterRecords() { return main.library().getLumoRecordsCount("readlater_table"); }
    void show(int n, const std::string& url)
    {
        pane(n).views().webView->loadRequest(net::URLRequest(*net::URL::parse(url)));
        // Two seconds let the load finish before the test goes on.
        env.time.advance(2);
    }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
};

}

TEST(PageCommandGate, PagesAndFramesCannotSendCommands)
{
    CommandScreen screen;
    // The page sends the reader's completion by itself once loaded, and a frame of it
    // sends the same; neither reaches the command table.
    auto& page = screen.env.world->page("http://site.test/hostile");
    page.html = "<html><head><title>Hostile</title></head><body></body></html>";
    // The frame and the page's own navigation both deliver readerFinished=4, and no completion is
    // awaited yet.
    page.frames = { "lumorande://readerFinished=4" };
    page.navigatesWhenLoaded = PageNavigation::to("lumorande://readerFinished=4");
    const int before = screen.readLaterRecords();

    screen.show(1, "http://site.test/hostile");
    // pageNavigates stands for the page itself navigating, which is a navigation route and not a
    // script message.
    screen.web(1)->pageNavigates("lumorande://TopSites");
    screen.web(1)->pageNavigates("tellora://readerFinished=5");
    screen.env.time.advance(2);

    EXPECT_FALSE(screen.main.readingList().isReaderActivated(1));
    EXPECT_EQ(screen.readLaterRecords(), before);
    EXPECT_NE(screen.pane(1).currentURL(), "lumorande://TopSites");
    // Each refusal is logged, and the test checks that text in the log.
    EXPECT_TRUE(screen.env.logged("Refused a command URL"));

    // Not even while the pane waits for that very completion.
    screen.main.pageCommands().awaitCompletion(1, PageCommandKind::ReaderFinished, 4);
    // Even with the completion now awaited, a navigation cannot deliver it, since only a script
    // message may complete.
    screen.web(1)->pageNavigates("lumorande://readerFinished=4");
    screen.env.time.advance(2);
    EXPECT_FALSE(screen.main.readingList().isReaderActivated(1));
    EXPECT_EQ(screen.readLaterRecords(), before);
    // Still awaited, and nothing else.
    EXPECT_TRUE(screen.main.pageCommands().takeCompletion(1, PageCommandKind::ReaderFinished, 4));
    EXPECT_FALSE(screen.main.pageCommands().awaitsAnything(1));
}

TEST(PageCommandGate, TheReadersCompletionIsTakenOnceFromThePanesOwnWebView)
{
    CommandScreen screen;
    screen.show(1, "http://site.test/article");
    const int before = screen.readLaterRecords();

    // Running the reader on pane 1 evaluates the reader script. That script posts readerFinished=4
    // as a message, which the journal shows, and it activates the reader and adds one read-later
    // record.
    screen.main.readingList().readerWebsite(1, ReaderFollowUp::Keep);
    screen.env.time.advance(1);

    auto journal = screen.env.world->journalTexts();
    ASSERT_NE(std::find(journal.begin(), journal.end(), "message lumorande://readerFinished=4"), journal.end());
    EXPECT_TRUE(screen.main.readingList().isReaderActivated(1));
    EXPECT_FALSE(screen.main.pageCommands().awaitsAnything(1));
    EXPECT_EQ(screen.readLaterRecords(), before + 1);

    // A second report of the same completion finds nobody waiting.
    screen.main.readingList().setReaderActivated(1, false);
    // Running init(4) again posts the same completion, but no await remains, so the reader stays
    // off.
    screen.web(1)->stringByEvaluatingJavaScriptFromString("articleReader.init(4)");
    screen.env.time.advance(1);
    EXPECT_FALSE(screen.main.readingList().isReaderActivated(1));

    // A retired web view's report reaches nobody.
    screen.main.readingList().readerWebsite(2, ReaderFollowUp::Keep);
    auto retired = screen.web(2);
    // Loading a new address gives pane 2 a new web view. The old one is kept here as retired.
    screen.main.loadInPane(2, "http://site.test/next");
    screen.env.time.advance(2);
    EXPECT_NE(retired, screen.web(2));
    screen.main.readingList().setReaderActivated(2, false);
    // Even one that still reports to the screen.
    ASSERT_TRUE(screen.web(1)->delegate());
    // The retired view is given pane 1's live delegate, and its posted completion still does not
    // activate the reader on pane 2.
    retired->setDelegate(screen.web(1)->delegate());
    retired->stringByEvaluatingJavaScriptFromString("articleReader.init(5)");
    screen.env.time.advance(1);
    EXPECT_FALSE(screen.main.readingList().isReaderActivated(2));
}

TEST(PageCommandGate, FeedEntriesOpenOnlyFromTheFeedPage)
{
    CommandScreen screen;
    const std::string entry = "lumorande://RSSitemDetail::link::http://news.test/item::browser::1";
    screen.env.world->page("http://news.test/item").html = "<html><head><title>Item</title></head></html>";

    // An outside page in pane 1 taps the same link: refused.
    screen.show(1, "http://site.test/page");
    // A tap on the entry from an outside page in pane 1 is refused, so pane 2 does not open the
    // item.
    screen.web(1)->clickLink(entry);
    screen.env.time.advance(2);
    EXPECT_NE(screen.pane(2).currentURL(), "http://news.test/item");

    // The feed page the application built: the entry opens beside it.
    screen.main.readingList().setRSSActivated(1, true);
    // With feed mode on for pane 1, HTML loaded without a base URL serves as the feed page holding
    // the entry link.
    screen.pane(1).views().webView->loadHTMLString_baseURL("<html><body><a href='" + entry + "'>Item</a></body></html>", std::nullopt);
    screen.env.time.advance(2);
    screen.web(1)->clickLink(entry);
    screen.env.time.advance(2);
    // The tap from the feed page is taken, and the entry's link opens in pane 2.
    EXPECT_EQ(screen.pane(2).currentURL(), "http://news.test/item");
}
