// Feed pages in the panes: the feed read from a loopback server, the page built from its
// entries and loaded into the pane's (headless) web view.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/FPFeedItem.h"
#include "browser/FPFeedParser.h"
#include "browser/ReadingList.h"
#include "browser/WebPanes.h"
#include "mainscreen/ToastNotification.h"

#include "peers/OriginServer.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A main screen under test, online, with the three pane buttons the feed code reaches set
// beforehand; env is declared before main, so the start-up environment is built first and outlives
// it.
struct FeedScreen {
    FeedScreen()
    {
        main.setDeviceConnected(true);
        main.webPanes().outletsForBinding().RSSButton = Button::create(ButtonType::Custom);
        main.webPanes().outletsForBinding().readerButton = Button::create(ButtonType::Custom);
        main.webPanes().outletsForBinding().readAloudButton = Button::create(ButtonType::Custom);
    }

    ReadingList& reading() const { return main.readingList(); }
    PaneState& pane(int n) { return *main.webPanes().pane(n); }
    // The pane's web view as the headless double, for reading its document and clicking links;
    // dynamic_pointer_cast gives null if the pane holds another kind of view.
    std::shared_ptr<headless::WebViewDouble> web(int n)
    {
        return std::dynamic_pointer_cast<headless::WebViewDouble>(pane(n).views().webView);
    }

    // Serves the main loop until the pane shows a document holding the text, or the
    // feed's parser is gone; bounded in turns.
    bool waitForPage(int n, const std::string& fragment)
    {
        for (int turn = 0; turn < 400; ++turn) {
            if (web(n)->documentHTML().find(fragment) != std::string::npos)
                return true;
            // Each turn serves the loop for up to 0.05 seconds, returning after one source; once
            // the parser is gone, virtual time also moves 0.1 seconds so work waiting on a timer
            // can run. 400 turns cap the wait.
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
            if (!reading().isReadingFeed(n))
                env.time.advance(0.1);
        }
        return false;
    }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
};

// The channel title and first entry hold escaped markup that must reach the page still escaped;
// the second entry's title holds a script, its link is javascript: and its description an image
// with onerror, none of which may reach the page as markup.
const char* kHostileFeed = R"(<?xml version="1.0"?>
<rss version="2.0"><channel><title>Harbour &amp; &lt;Sea&gt;</title>
 <item><title>High tide</title><link>http://news.example/tide?a=1&amp;b=2</link>
  <description>&lt;p&gt;Water &amp;amp; wind&lt;/p&gt;</description></item>
 <item><title>&lt;script&gt;alert(1)&lt;/script&gt;</title><link>javascript:alert(1)</link>
  <description>&lt;img src=x onerror=alert(2)&gt;</description></item>
</channel></rss>)";

// One entry with any of its three fields left absent, to feed feedPageHTML without a parser.
std::shared_ptr<const FPFeedItem> entry(
    std::optional<std::string> title, std::optional<std::string> link, std::optional<std::string> summary)
{
    auto item = std::make_shared<FPFeedItem>();
    item->title = std::move(title);
    item->link = std::move(link);
    item->summary = std::move(summary);
    return item;
}

}

TEST(FeedPage, AFeedFromTheServerBecomesThePanesPageWithItsTextEscaped)
{
    FeedScreen screen;
    peers::OriginServer server;
    server.route("/news.rss", peers::Answer::text(kHostileFeed, "application/rss+xml"));
    screen.reading().setRSSfeeds(1, server.url("/news.rss"));

    // readRSS marks the pane readable and shows the feed's address at once, before the download
    // ends.
    screen.reading().readRSS(1);
    EXPECT_TRUE(screen.pane(1).isReadable());
    EXPECT_EQ(screen.pane(1).currentURL(), server.url("/news.rss"));
    ASSERT_TRUE(screen.waitForPage(1, "</html>"));

    std::string page = screen.web(1)->documentHTML();
    EXPECT_NE(page.find("<title>RSS Harbour &amp; &lt;Sea&gt;</title>"), std::string::npos) << page;
    // The entry's link goes into the command address after ::link::, with the pane after
    // ::browser::, its &amp; kept in the attribute. The description is read as HTML: its tags are
    // dropped and the text, Water & wind, is escaped again in a new paragraph.
    EXPECT_NE(page.find("<a href='lumorande://RSSitemDetail::link::http://news.example/tide?a=1&amp;b=2::browser::1'><h2>High tide</a></h2>"
                        "<p>Water &amp; wind</p>"),
        std::string::npos)
        << page;
    // The hostile entry: its title is text, its script link is dropped, its image tag gone.
    EXPECT_NE(page.find("<a href='lumorande://RSSitemDetail'><h2>&lt;script&gt;alert(1)&lt;/script&gt;</a></h2><p></p>"), std::string::npos)
        << page;
    EXPECT_EQ(page.find("javascript:"), std::string::npos);
    EXPECT_EQ(page.find("onerror"), std::string::npos);

    // A tap on the entry without a web address says why nothing opens.
    screen.main.webPanes().setCurrentLumorandeViewId(1);
    // The second entry's address has no ::link:: part; after a second of virtual time a toast
    // tells why nothing opens.
    ASSERT_TRUE(screen.web(1)->clickLink("lumorande://RSSitemDetail"));
    screen.env.time.advance(1);
    auto shown = ToastManager::sharedManager().shownButtons();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
        [](const auto& button) { return button->notification()->description() == "This feed entry gives no web address to open."; }));

    // Once the page is built, the feed stays activated, the reader does not, no parse is under way
    // and no entries are held.
    EXPECT_TRUE(screen.reading().isRSSActivated(1));
    EXPECT_FALSE(screen.reading().isReaderActivated(1));
    EXPECT_FALSE(screen.reading().isReadingFeed(1));
    EXPECT_EQ(screen.reading().feedEntriesSoFar(1), 0u);
    // One request reached the server, with the app's own User_Agent value.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("User_Agent"), "Lumorande iPad");
}

TEST(FeedPage, FailuresAndOfflineLeaveThePaneWithoutAFeedPage)
{
    FeedScreen screen;
    peers::OriginServer server;
    // A feed cut off inside an item and a 404 answer both fail; each is read in pane 2 in turn,
    // with the same expectations.
    server.route("/broken.rss", peers::Answer::text("<rss><channel><item>", "application/rss+xml"));
    server.route("/gone.rss", peers::Answer::statusOnly(404, "gone"));
    for (const char* path : { "/broken.rss", "/gone.rss" }) {
        SCOPED_TRACE(path);
        PaneState& second = screen.pane(2);
        screen.reading().setRSSfeeds(2, server.url(path));
        screen.reading().readRSS(2);
        // The spinner starts as soon as the read begins; the checks below need it stopped once the
        // parse fails.
        EXPECT_TRUE(second.views().activityInd->isAnimating());
        for (int turn = 0; turn < 400 && screen.reading().isReadingFeed(2); ++turn)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
        EXPECT_FALSE(screen.reading().isReadingFeed(2));
        // The failure is logged with this prefix, and the feed is not left activated, so the pane
        // gets no feed page.
        EXPECT_TRUE(screen.env.logged("Finished Parsing With Error:"));
        EXPECT_FALSE(screen.reading().isRSSActivated(2));
        EXPECT_EQ(screen.web(2)->documentHTML().find("RSSitemDetail"), std::string::npos);
        // The pane does not keep spinning, and the person is told.
        EXPECT_FALSE(second.views().activityInd->isAnimating());
        EXPECT_TRUE(second.views().webStop->isHidden());
        auto shown = ToastManager::sharedManager().shownButtons();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back()->notification()->description(), "The RSS feed could not be loaded.");
        EXPECT_EQ(shown.back()->notification()->title(), "Pane 2");
        // Ten seconds of virtual time pass before the next path, letting this case's timed work
        // run first.
        screen.env.time.advance(10);
    }

    // Offline, readRSS starts no parse and sends no request: the count stays at the two from the
    // paths above.
    screen.main.setDeviceConnected(false);
    screen.reading().setRSSfeeds(3, server.url("/broken.rss"));
    screen.reading().readRSS(3);
    EXPECT_FALSE(screen.reading().isReadingFeed(3));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(FeedPage, PageRows)
{
    // 1000 characters is the longest summary kept whole; 1001 keep their first 1000 followed by
    // three dots.
    std::string thousand(1000, 'a');
    struct Case {
        const char* name;
        int pane;
        std::vector<std::shared_ptr<const FPFeedItem>> items;
        std::string theme;
        std::string expected; // a part of the page
        std::string absent;
    };
    const Case cases[] = {
        { "empty feed", 1, {}, "", "<title>RSS T</title><div><h1>This RSS feed is empty.</h1></div></body></html>", "<h2>" },
        { "theme right after the head", 2, {}, "<style>body{}</style>", "</title><style>body{}</style><div><h1>This RSS", "" },
        { "1000 characters kept whole", 1, { entry("x", "http://a.example/", thousand) }, "", "<p>" + thousand + "</p>", "..." },
        { "1001 characters cut", 1, { entry("x", "http://a.example/", thousand + "b") }, "", "<p>" + thousand + "...</p>", "ab" },
        { "markup only gives an empty paragraph", 2, { entry("x", "http://a.example/", "<img src='p.png'>") }, "", "</h1><p></p>", "" },
        { "pane 1 uses second-level headings", 1, { entry("T1", "https://a.example/1", std::nullopt) }, "",
            "<a href='lumorande://RSSitemDetail::link::https://a.example/1::browser::1'><h2>T1</a></h2><p></p><br/></div>", "" },
        { "pane 3 uses first-level headings", 3, { entry("T1", "https://a.example/1", std::nullopt) }, "",
            "<a href='lumorande://RSSitemDetail::link::https://a.example/1::browser::3'><h1>T1</a></h1>", "" },
        { "a link with a quote cannot leave the address", 2, { entry("q", "http://a.example/x'onmouseover='y", std::nullopt) }, "",
            "::link::http://a.example/x%27onmouseover=%27y::browser::2'>", "x'on" },
        { "no link still closes the address", 1, { entry("n", std::nullopt, "s") }, "",
            "<a href='lumorande://RSSitemDetail'><h2>n</a></h2><p>s</p>", "" },
    };
    // A quote in a link is escaped as %27, so it cannot close the single-quoted href; a missing
    // link leaves the address as the bare command, and a missing summary leaves an empty
    // paragraph.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string page = ReadingList::feedPageHTML(c.pane, "T", c.items, c.theme);
        EXPECT_NE(page.find(c.expected), std::string::npos) << page;
        if (!c.absent.empty()) {
            // The absence check searches from </title>, so the head and the title T can neither
            // satisfy nor break it.
            EXPECT_EQ(page.find(c.absent, page.find("</title>")), std::string::npos) << page;
        }
    }
}
