// The connected flag and its reachability monitors, and the offline shares that go out
// when the network comes back.

#include "StartUpEnvironment.h"
#include "mainscreen/NetworkMonitor.h"
#include "support/MainScreenUnderTest.h"

#include "sharing/SHR.h"
#include "sharing/SHRItem.h"

#include "platform/net/FakeReachabilityMonitor.h"
#include "platform/net/URL.h"
#include "platform/services/Pasteboard.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::net::FakeReachabilityMonitor;
using Kind = platform::net::ReachabilityTarget::Kind;

namespace {

constexpr std::uint32_t kReachable = 2;
constexpr std::uint32_t kWWAN = 262144;
constexpr std::uint32_t kDirect = 131072;

}

// Only the DefaultRoute rows move the expected flag: LocalLink and HostName rows keep whatever the
// last DefaultRoute row set, true after "internet up" and false after "internet gone", whatever
// flags they carry.
TEST(Network, TheConnectedFlagFollowsTheInternetMonitorAlone)
{
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    struct Case {
        const char* change;
        Kind kind;
        std::uint32_t flags;
        bool connected;
    };
    const Case cases[] = {
        { "internet up", Kind::DefaultRoute, kReachable, true },
        { "Wi-Fi up", Kind::LocalLink, kReachable | kDirect, true },
        { "the watched host up", Kind::HostName, kReachable, true },
        { "Wi-Fi gone, cellular stays", Kind::LocalLink, 0, true },
        { "the watched host out of reach", Kind::HostName, 0, true },
        { "internet gone", Kind::DefaultRoute, 0, false },
        { "Wi-Fi back on its own", Kind::LocalLink, kReachable | kDirect, false },
        { "the watched host answers again", Kind::HostName, kReachable, false },
        { "internet back over cellular", Kind::DefaultRoute, kReachable | kWWAN, true },
    };
    // The rows share one screen and one set of fake flags and run in order, so each expectation
    // depends on the rows before it; reordering them changes the right answers.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.change);
        FakeReachabilityMonitor::setFlags(test.kind, test.flags);
        // The flag is read only after 0.1 seconds of virtual time, so the monitor's report of the
        // change has a chance to run first.
        env.time.advance(0.1);
        EXPECT_EQ(screen.isDeviceConnected(), test.connected);
    }
}

TEST(Network, SharesQueuedOfflineGoOutWhenTheNetworkReturnsAndWhenMonitoringStarts)
{
    mainscreentest::StartUpEnvironment env;
    auto queue = [](const std::string& address) {
        // Sending for the SHRCopy sharer shows up below as the address on the general pasteboard
        // and an emptied queue list.
        ASSERT_TRUE(SHR::addToOfflineQueue_forSharer(*SHRItem::URL_title(*net::URL::parse(address), std::nullopt), "SHRCopy"));
    };
    queue("http://first.test/");
    // The device starts without a network.
    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, 0);
    testsupport::MainScreenUnderTest screen;
    EXPECT_FALSE(screen.isDeviceConnected()) << "offline is known from the start, before any change";
    env.time.advance(0.1);
    EXPECT_TRUE(SHR::getOfflineQueueList()) << "nothing goes out while offline";

    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, kReachable);
    env.time.advance(0.1);
    EXPECT_TRUE(screen.isDeviceConnected());
    EXPECT_EQ(Pasteboard::general().string(), "http://first.test/");
    EXPECT_FALSE(SHR::getOfflineQueueList());

    // Shares queued by another run go out when monitoring starts with the network up.
    queue("http://second.test/");
    // With the default route still reachable, starting the monitor sends the queue at once: the
    // checks follow without advancing time.
    screen.networkMonitor().startReachabilityMonitor();
    EXPECT_EQ(Pasteboard::general().string(), "http://second.test/");
    EXPECT_FALSE(SHR::getOfflineQueueList());
}
