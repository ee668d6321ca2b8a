// The reading list built alone, against a fake of the screen around it: reader mode asks the
// pane's reader script for the report its follow-up needs (and pane 3, clean already, is read
// aloud at once); a feed from a loopback server becomes the pane's page, a feed that fails
// brings the pane to rest with a notice, and offline nothing is fetched; the zoom steps reach
// the pane's page.

#include "support/FakeReadingListRoles.h"
#include "support/TestSupport.h"

#include "browser/InPageScripts.h"
#include "browser/ReadingList.h"

#include "peers/OriginServer.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace platform;
using testsupport::FakeReadingListRoles;

namespace {

struct AloneReading {
    AloneReading()
    {
        // The panes' pages load on the run loop's clock.
        time.advance(1);
    }

    bool evaluated(int pane, const std::string& script)
    {
        const auto& scripts = host.web(pane).evaluatedScripts();
        return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
    }
    // Serves the main loop until the pane's feed is read or given up; bounded in turns.
    bool waitForFeedEnd(int pane)
    {
        for (int turn = 0; turn < 400 && reading->isReadingFeed(pane); ++turn)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
        return !reading->isReadingFeed(pane);
    }

    testsupport::VirtualTime time;
    FakeReadingListRoles host;
    InPageScripts scripts;
    std::shared_ptr<ReadingList> reading { std::make_shared<ReadingList>(host, host.roles(), scripts) };
};

const char* kAloneHarbourFeed = R"(<?xml version="1.0"?>
<rss version="2.0"><channel><title>Harbour</title>
 <item><title>High tide</title><link>http://news.example/tide</link><description>Water and wind</description></item>
</channel></rss>)";

}

TEST(ReadingListAlone, ReaderModeAsksTheScriptForTheReportItsFollowUpNeeds)
{
    using FollowUp = ReadingList::ReaderFollowUp;
    struct Case {
        int pane;
        FollowUp followUp;
        int report;
        bool readerAfter;
        bool cleaningNotice;
    };
    // Panes 1 and 2 report their own number to translate and three more to keep the clean
    // page; pane 3 reports 3 to read aloud and 6 to keep.
    const Case cases[] = {
        { 1, FollowUp::Keep, 4, true, true },
        { 2, FollowUp::Keep, 5, true, true },
        { 2, FollowUp::TranslateOrReadAloud, 2, true, true },
        { 3, FollowUp::Keep, 6, false, false },
        { 3, FollowUp::TranslateOrReadAloud, 3, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pane " + std::to_string(c.pane) + (c.followUp == FollowUp::Keep ? " kept" : " then read"));
        AloneReading r;
        r.reading->readerWebsite(c.pane, c.followUp);
        EXPECT_EQ(r.host.awaited, (std::vector<std::pair<int, int>> { { c.pane, c.report } }));
        EXPECT_TRUE(r.evaluated(c.pane, "articleReader.init(" + std::to_string(c.report) + ")"));
        EXPECT_EQ(r.reading->isReaderActivated(c.pane), c.readerAfter);
        EXPECT_TRUE(r.host.reader->isHidden());
        const bool noticed
            = std::find(r.host.notices.begin(), r.host.notices.end(), "Pane " + std::to_string(c.pane) + ": Cleaning current Web page...")
            != r.host.notices.end();
        EXPECT_EQ(noticed, c.cleaningNotice);
        EXPECT_EQ(r.host.paneThreeReadAloud, 0);
    }
}

TEST(ReadingListAlone, ACleanPaneThreeIsReadAloudWithoutCleaningAgain)
{
    AloneReading r;
    r.reading->readerWebsite3(true);
    ASSERT_EQ(r.host.awaited.size(), 1u);
    r.reading->readerWebsite3(true);
    EXPECT_EQ(r.host.awaited.size(), 1u);
    EXPECT_EQ(r.host.paneThreeReadAloud, 1);
    EXPECT_TRUE(r.reading->isReaderActivated(3));
}

TEST(ReadingListAlone, ZoomStepsReachThePanesPage)
{
    AloneReading r;
    r.reading->readerZoomIn2();
    r.reading->readerZoomOut1();
    EXPECT_TRUE(r.evaluated(2, "increaseFontSize()"));
    EXPECT_FALSE(r.evaluated(2, "decreaseFontSize()"));
    EXPECT_TRUE(r.evaluated(1, "decreaseFontSize()"));
    EXPECT_FALSE(r.evaluated(3, "increaseFontSize()"));
}

TEST(ReadingListAlone, AFeedBecomesTheCurrentPanesPage)
{
    AloneReading r;
    peers::OriginServer server;
    server.route("/harbour.rss", peers::Answer::text(kAloneHarbourFeed, "application/rss+xml"));
    r.reading->setRSSfeeds(2, server.url("/harbour.rss"));
    r.host.current = 2;
    r.reading->setReaderActivated(2, true);

    r.reading->loadRSS();
    EXPECT_EQ(r.host.history, std::vector<std::string> { server.url("/harbour.rss") });
    EXPECT_TRUE(r.host.panes[1].views().activityInd->isAnimating());
    ASSERT_TRUE(r.waitForFeedEnd(2));
    // The feed page loads on the run loop's clock.
    r.time.advance(1);

    const std::string page = r.host.web(2).documentHTML();
    EXPECT_NE(page.find("<title>RSS Harbour</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("lumorande://RSSitemDetail::link::http://news.example/tide::browser::2'><h1>High tide"), std::string::npos) << page;
    EXPECT_TRUE(r.reading->isRSSActivated(2));
    EXPECT_FALSE(r.reading->isReaderActivated(2));
    EXPECT_TRUE(r.host.feed->isHidden());
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(ReadingListAlone, AFailedFeedRestsThePaneAndOfflineFetchesNothing)
{
    AloneReading r;
    peers::OriginServer server;
    server.route("/gone.rss", peers::Answer::statusOnly(404, "gone"));
    r.reading->setRSSfeeds(1, server.url("/gone.rss"));
    r.host.panes[0].feedDetected(true);
    r.host.feed->setHidden(true);

    r.reading->readRSS1();
    ASSERT_TRUE(r.waitForFeedEnd(1));
    EXPECT_FALSE(r.reading->isRSSActivated(1));
    EXPECT_FALSE(r.host.panes[0].views().activityInd->isAnimating());
    // The page still offers its feed.
    EXPECT_FALSE(r.host.feed->isHidden());
    ASSERT_FALSE(r.host.notices.empty());
    EXPECT_EQ(r.host.notices.back(), "Pane 1: The RSS feed could not be loaded.");

    r.host.connected = false;
    r.reading->readRSS1();
    r.reading->loadRSS();
    EXPECT_EQ(r.host.noNetworkAlerts, 2);
    EXPECT_FALSE(r.reading->isReadingFeed(1));
    EXPECT_EQ(server.requestCount(), 1u);
}
