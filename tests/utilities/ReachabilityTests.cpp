/*
 * Tests how Reachability turns a set of reachability flags into a network status, through two
 * rules, and logs each reading. A fake monitor is installed for every test, so the flags each
 * target reports are set by hand instead of read from the system. Change notifications go through
 * the default NotificationCenter and arrive only as virtual time advances. The tests cover the
 * status rules, the factory methods for the default route, the local link and host names, and how
 * starting, stopping and destroying a monitor controls posting.
 */
#include "utilities/Reachability.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/FakeReachabilityMonitor.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::net;
using Kind = ReachabilityTarget::Kind;

namespace {

// One-letter shorthands for the flag bits keep the case rows short; lower and upper case are
// distinct flags.
constexpr std::uint32_t R = ReachabilityReachable;
constexpr std::uint32_t W = ReachabilityIsWWAN;
constexpr std::uint32_t c = ReachabilityConnectionRequired;
constexpr std::uint32_t C = ReachabilityConnectionOnTraffic;
constexpr std::uint32_t D = ReachabilityConnectionOnDemand;
constexpr std::uint32_t i = ReachabilityInterventionRequired;
constexpr std::uint32_t d = ReachabilityIsDirect;
constexpr std::uint32_t l = ReachabilityIsLocalAddress;
constexpr std::uint32_t t = ReachabilityTransientConnection;

class ReachabilityTest : public testing::Test {
protected:
    // The fake has to be installed before any monitor is created, and the log sink collects every
    // line the code under test writes.
    void SetUp() override
    {
        FakeReachabilityMonitor::install();
        platform::setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    // Clearing the sink first stops the sink from writing into logLines while the fixture is being
    // torn down.
    void TearDown() override
    {
        platform::setLogSink({});
        FakeReachabilityMonitor::uninstall();
    }

    testsupport::VirtualTime time;
    std::vector<std::string> logLines;
};

}

TEST_F(ReachabilityTest, StatusRulesAndTheirLogLine)
{
    struct Case {
        std::uint32_t flags;
        NetworkStatus general;
        NetworkStatus wifi;
    };
    // Read together, the rows give the rules: without the reachable bit nothing counts. Reachable
    // alone means Wi-Fi. If a connection is required, only on-traffic or on-demand connecting
    // without intervention still counts as Wi-Fi, and the WWAN bit always gives WWAN. The local
    // Wi-Fi rule answers Wi-Fi only when the direct bit is set, and never answers WWAN.
    const Case cases[] = {
        { 0, NotReachable, NotReachable },
        { W | c | C | D | d, NotReachable, NotReachable },
        { R, ReachableViaWiFi, NotReachable },
        { R | c | W, ReachableViaWWAN, NotReachable },
        { R | c | W | i, ReachableViaWWAN, NotReachable },
        { R | c | C, ReachableViaWiFi, NotReachable },
        { R | c | C | i, NotReachable, NotReachable },
        { R | c | D, ReachableViaWiFi, NotReachable },
        { R | c | D | i, NotReachable, NotReachable },
        { R | c, NotReachable, NotReachable },
        { R | d, ReachableViaWiFi, ReachableViaWiFi },
        { R | d | W, ReachableViaWWAN, ReachableViaWiFi },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << k.flags);
        logLines.clear();
        EXPECT_EQ(Reachability::networkStatusForFlags(k.flags), k.general);
        EXPECT_EQ(Reachability::localWiFiStatusForFlags(k.flags), k.wifi);
        // Two calls give two lines, so each rule writes exactly one log line for each reading.
        EXPECT_EQ(logLines.size(), 2u) << "each rule logs the flags once";
    }

    logLines.clear();
    (void)Reachability::networkStatusForFlags(W | R | t | c | C | i | D | l | d);
    (void)Reachability::localWiFiStatusForFlags(R | c | d);
    ASSERT_EQ(logLines.size(), 2u);
    // The line shows W and R, a space, then t c C i D l d, with '-' for each bit that is clear,
    // followed by the name of the rule that logged it.
    EXPECT_EQ(logLines[0], "Reachability Flag Status: WR tcCiDld networkStatusForFlags");
    EXPECT_EQ(logLines[1], "Reachability Flag Status: -R -c----d localWiFiStatusForFlags");
}

TEST_F(ReachabilityTest, MonitorsReadTheirTargetsFlags)
{
    // Each factory returns a monitor for its own target; an empty host name gives no monitor.
    auto internet = Reachability::reachabilityForInternetConnection();
    auto wifi = Reachability::reachabilityForLocalWiFi();
    auto host = Reachability::reachabilityWithHostName("example.org");
    ASSERT_TRUE(internet && wifi && host);
    EXPECT_FALSE(internet->isLocalWiFi());
    EXPECT_TRUE(wifi->isLocalWiFi());
    EXPECT_FALSE(Reachability::reachabilityWithHostName(""));

    // The fake keeps separate flags for the default route, the local link and each host name, so
    // each monitor reads only its own target.
    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, R | c | C);
    FakeReachabilityMonitor::setFlags(Kind::LocalLink, R | W);
    FakeReachabilityMonitor::setHostFlags("example.org", R | W);
    EXPECT_EQ(internet->currentReachabilityStatus(), ReachableViaWiFi);
    EXPECT_TRUE(internet->connectionRequired());
    // R | W has no direct bit, so the Wi-Fi rule says not reachable even though the link is up.
    EXPECT_EQ(wifi->currentReachabilityStatus(), NotReachable) << "the Wi-Fi rule needs the direct bit";
    EXPECT_EQ(host->currentReachabilityStatus(), ReachableViaWWAN);

    FakeReachabilityMonitor::setFlags(Kind::LocalLink, R | W | d);
    EXPECT_EQ(wifi->currentReachabilityStatus(), ReachableViaWiFi) << "the Wi-Fi rule never answers WWAN";

    // No flags at all, as when they cannot be read, gives not reachable and no connection
    // requirement.
    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, std::nullopt);
    EXPECT_EQ(internet->currentReachabilityStatus(), NotReachable);
    EXPECT_FALSE(internet->connectionRequired());
}

TEST_F(ReachabilityTest, ChangesAreAnnouncedByTheStartedMonitorOnly)
{
    std::vector<const void*> senders;
    // The observer records each sender; the notification never carries userInfo.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kReachabilityChangedNotification, [&](const platform::Notification& notification) {
            senders.push_back(notification.object);
            EXPECT_TRUE(notification.userInfo.empty());
        });

    // Both monitors watch the same target, but only the started one should post.
    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, 0);
    auto started = Reachability::reachabilityForInternetConnection();
    auto idle = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(started->startNotifier());

    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, R);
    // The change is posted only when virtual time moves, even by zero seconds.
    time.advance(0);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], started.get()) << "observers tell monitors of the same target apart by identity";
    EXPECT_EQ(started->currentReachabilityStatus(), ReachableViaWiFi);

    started->stopNotifier();
    // A second stop is allowed and does nothing more.
    started->stopNotifier();
    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, R | W);
    time.advance(0);
    EXPECT_EQ(senders.size(), 1u);

    // A started monitor that goes away stops first; a change after it posts nothing.
    ASSERT_TRUE(started->startNotifier());
    // Dropping the started monitor has to end its notifications; the idle one never posted.
    started.reset();
    idle.reset();
    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, 0);
    time.advance(0);
    EXPECT_EQ(senders.size(), 1u);
}
