// The panes' load filter built alone, against a fake of the screen in each role it asks of
// it, with headless web views whose delegate asks the filter: nothing loads while the halo
// or a mail holds the screen; command URLs are handed on, never loaded; only a person's act
// in the page opens mail, a feed or a new window; a finished load names the pane and offers
// the page's feed; each kind of failure ends as it should.

#include "support/FakeLoadFilterRoles.h"
#include "support/TestSupport.h"

#include "browser/LoadFilter.h"

#include "platform/foundation/Error.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/net/URL.h"
#include "platform/services/MailTransport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakeLoadFilterRoles;

namespace {

struct AloneFilter {
    AloneFilter() { roles.attach(filter); }

    // The application loads the address into the pane; the page is in after a second.
    void open(int number, const std::string& address)
    {
        roles.load(number, address);
        time.advance(1);
    }

    testsupport::VirtualTime time;
    FakeLoadFilterRoles roles;
    std::shared_ptr<LoadFilter> filter { std::make_shared<LoadFilter>(roles, roles, roles, roles.roles()) };
};

}

TEST(LoadFilterAlone, NothingLoadsWhileTheHaloOrAMailHoldsTheScreen)
{
    const struct {
        const char* name;
        bool halo;
        bool mail;
        bool loads;
    } cases[] = {
        { "free", false, false, true },
        { "the halo's menu", true, false, false },
        { "a mail being written", false, true, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        AloneFilter alone;
        alone.roles.haloMenuVisible = test.halo;
        alone.roles.editingMail = test.mail;
        alone.open(2, "http://filter.test/page");
        EXPECT_EQ(alone.roles.shownURL(2), test.loads ? "http://filter.test/page" : "");
    }
}

// The application's command URLs go to the command handling when the pane takes them from
// where they come; a pane never loads one.
TEST(LoadFilterAlone, CommandURLsAreHandedOnAndNeverLoaded)
{
    for (bool taken : { true, false }) {
        SCOPED_TRACE(taken ? "taken" : "refused");
        AloneFilter alone;
        alone.roles.commandsTaken = taken;
        alone.open(1, "http://filter.test/page");
        alone.open(1, "lumorande://readerWebsite1");
        EXPECT_EQ(alone.roles.commands, taken ? std::vector<std::string> { "lumorande://readerWebsite1" } : std::vector<std::string> {});
        EXPECT_EQ(alone.roles.shownURL(1), "http://filter.test/page");
    }
}

TEST(LoadFilterAlone, OnlyAPersonsActInThePageOpensMailAFeedOrANewWindow)
{
    auto transport = std::make_shared<RecordingMailTransport>();
    transport->setCanSend(true);
    MailTransport::install(transport);
    AloneFilter alone;
    alone.roles.world->page("http://filter.test/framed").frames
        = { "mailto:someone@filter.test", "http://feeds.filter.test/news.rss", "newwindow:http://filter.test/other" };
    alone.open(1, "http://filter.test/framed");
    EXPECT_TRUE(alone.roles.composers.empty()) << "no composer for a frame";
    EXPECT_TRUE(alone.roles.feedsRead.empty());
    EXPECT_TRUE(alone.roles.resets.empty());
    EXPECT_EQ(alone.roles.shownURL(1), "http://filter.test/framed");

    ASSERT_TRUE(alone.roles.web(1).clickLink("mailto:someone@filter.test"));
    alone.time.advance(1);
    ASSERT_EQ(alone.roles.composers.size(), 1u);
    EXPECT_EQ(alone.roles.composers.front()->message().toRecipients, std::vector<std::string> { "someone@filter.test" });

    ASSERT_TRUE(alone.roles.web(1).clickLink("http://feeds.filter.test/news.rss"));
    alone.time.advance(1);
    EXPECT_EQ(alone.roles.feedsRead, std::vector<int> { 1 });
    EXPECT_EQ(alone.roles.RSSfeeds(1), "http://feeds.filter.test/news.rss");
    EXPECT_EQ(alone.roles.URLBarText, "http://feeds.filter.test/news.rss");

    // A new window's link opens afresh in the same pane, out of reader and feed mode; one to
    // a file is refused.
    alone.roles.setReaderActivated(1, true);
    ASSERT_TRUE(alone.roles.web(1).clickLink("newwindow:file:///etc/passwd"));
    alone.time.advance(1);
    EXPECT_TRUE(alone.roles.resets.empty());
    ASSERT_TRUE(alone.roles.web(1).clickLink("newwindow:http://filter.test/other"));
    alone.time.advance(1);
    EXPECT_EQ(alone.roles.resets, std::vector<std::string> { "1 http://filter.test/other" });
    EXPECT_FALSE(alone.roles.isReaderActivated(1));
    EXPECT_EQ(alone.roles.shownURL(1), "http://filter.test/framed");
    MailTransport::install(nullptr);
}

TEST(LoadFilterAlone, AnOfflineLinkClickShowsTheAlertAndStays)
{
    AloneFilter alone;
    alone.open(1, "http://filter.test/page");
    alone.roles.connected = false;
    // The first request that passes arms the link clicks' own handling.
    ASSERT_TRUE(alone.roles.web(1).clickLink("http://elsewhere.test/next"));
    alone.time.advance(1);
    EXPECT_EQ(alone.roles.noNetworkAlerts, 1);
    EXPECT_EQ(alone.roles.shownURL(1), "http://filter.test/page");
}

// A finished load names the pane with the page's title, writes its address on the pane's
// address line and offers the feed the page names; an answer ending in a slash names none.
TEST(LoadFilterAlone, AFinishedLoadNamesThePaneAndOffersThePagesFeed)
{
    const struct {
        const char* feed;
        bool offered;
    } cases[] = {
        { "http://filter.test/feed.rss", true },
        { "http://filter.test/", false },
        { "", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.feed);
        AloneFilter alone;
        auto& page = alone.roles.world->page("http://filter.test/article");
        page.html = "<html><head><title>An Article</title></head><body>text</body></html>";
        page.answer("getRSSfeed()", headless::ScriptReply(test.feed));
        alone.roles.feed->setHidden(true);
        alone.open(1, "http://filter.test/article");
        alone.time.advance(1);
        const PaneState& pane = *alone.roles.pane(1);
        EXPECT_EQ(pane.views().title->text(), "An Article");
        EXPECT_EQ(pane.views().URLSearchInput->text(), "http://filter.test/article");
        EXPECT_EQ(alone.roles.RSSfeeds(1), test.feed);
        EXPECT_EQ(pane.isRSSable(), test.offered);
        EXPECT_EQ(!alone.roles.feed->isHidden(), test.offered);
        EXPECT_TRUE(pane.detectedRSS());
    }

    // In feed mode the line names the feed the pane shows.
    AloneFilter alone;
    alone.roles.setRSSActivated(2, true);
    alone.roles.setRSSfeeds(2, "http://filter.test/feed.rss");
    alone.open(2, "http://filter.test/article");
    EXPECT_EQ(alone.roles.pane(2)->views().URLSearchInput->text(), "http://filter.test/feed.rss");
}

TEST(LoadFilterAlone, EachFailureEndsAsItShould)
{
    struct Case {
        const char* name;
        long code;
        bool connected;
        std::optional<std::string> typedHost;
        int searches;
        std::vector<std::string> notices;
        int offlineBars;
    };
    const Case cases[] = {
        { "an untrusted certificate", -1202, true, std::nullopt, 0,
            { "Tellora Alert: The certificate of this page is not trusted, so the page was not opened." }, 0 },
        { "an address typed with an unknown host", -1003, true, std::string("nosuchhost.test"), 1, {}, 0 },
        { "a page's unknown host", -1003, true, std::nullopt, 0,
            { "Pane 2: The page could not be opened: nosuchhost.test cannot be found." }, 0 },
        { "no network", -1009, false, std::nullopt, 0, {}, 1 },
        { "a cancelled load", -999, true, std::nullopt, 0, {}, 0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AloneFilter alone;
        alone.roles.world->page("http://nosuchhost.test/").failure = test.code;
        alone.roles.connected = test.connected;
        alone.roles.typedHost = test.typedHost;
        alone.open(2, "http://nosuchhost.test/");
        EXPECT_EQ(alone.roles.searches, test.searches);
        EXPECT_EQ(alone.roles.notices, test.notices);
        EXPECT_EQ(alone.roles.offlineBars, test.offlineBars);
        EXPECT_EQ(alone.roles.current, 2) << "the failing pane becomes the current one";
    }
}

// A document's preview shows in pane 3 on a blank page, which passes; its load ends the
// preview and brings no page detection.
TEST(LoadFilterAlone, ThePreviewsBlankPagePassesAndItsLoadEndsThePreview)
{
    AloneFilter alone;
    alone.roles.previewing = true;
    alone.open(3, "about:blank");
    EXPECT_EQ(alone.roles.shownURL(3), "about:blank");
    EXPECT_FALSE(alone.roles.previewing);
    EXPECT_FALSE(alone.roles.pane(3)->detectedRSS());
}
