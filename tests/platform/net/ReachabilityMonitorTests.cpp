/*
 * Checks reachability monitors two ways: real monitors report loopback flags without a name lookup
 * and tolerate repeated stop, while the fake, once installed, takes over the factories, answers
 * flags set per kind or per host, and delivers changes to started monitors only through the run
 * loop. Changes are dropped when the flags repeat, after stop, or once the monitor is destroyed;
 * uninstall restores the real factories.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/net/FakeReachabilityMonitor.h"
#include "platform/net/ReachabilityMonitor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace platform::net;
using Kind = ReachabilityTarget::Kind;

TEST(ReachabilityMonitor, ReadsLoopbackFlagsWithoutResolving)
{
    // Loopback is reachable, local and direct, whether given as an address or as a name.
    const std::uint32_t local = ReachabilityReachable | ReachabilityIsLocalAddress | ReachabilityIsDirect;
    EXPECT_EQ(ReachabilityMonitor::forAddress(INADDR_LOOPBACK)->flags(), local);
    EXPECT_EQ(ReachabilityMonitor::forHostName("127.0.0.1")->flags(), local);
    EXPECT_EQ(ReachabilityMonitor::forHostName("localhost")->flags(), local);
    // An empty name makes no monitor.
    EXPECT_FALSE(ReachabilityMonitor::forHostName(""));
    // A name that does not exist is not looked up: its flags are the default route's.
    EXPECT_EQ(ReachabilityMonitor::forHostName("no-such-host.invalid")->flags(), ReachabilityMonitor::forDefaultRoute()->flags());

    auto monitor = ReachabilityMonitor::forDefaultRoute();
    EXPECT_TRUE(monitor->start([](std::uint32_t) {}));
    monitor->stop();
    // A second stop is harmless.
    monitor->stop();
    ReachabilityMonitor::forLocalLink(); // Made and dropped unstarted: harmless.
}

TEST(FakeReachabilityMonitor, FactoriesMakeFakesThatReportChangesOnTheLoop)
{
    FakeReachabilityMonitor::install();
    auto internet = ReachabilityMonitor::forDefaultRoute();
    auto host = ReachabilityMonitor::forHostName("api.example.com");
    auto other = ReachabilityMonitor::forHostName("other.example.com");
    ASSERT_TRUE(dynamic_cast<FakeReachabilityMonitor*>(internet.get()));

    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, ReachabilityReachable | ReachabilityIsWWAN);
    FakeReachabilityMonitor::setFlags(Kind::HostName, ReachabilityReachable);
    // Flags set for a kind apply to every monitor of it; host flags override them for that one
    // name, so other.example.com keeps the kind's flags.
    FakeReachabilityMonitor::setHostFlags("api.example.com", ReachabilityReachable | ReachabilityConnectionRequired);
    EXPECT_EQ(internet->flags(), ReachabilityReachable | ReachabilityIsWWAN);
    EXPECT_EQ(host->flags(), ReachabilityReachable | ReachabilityConnectionRequired);
    EXPECT_EQ(other->flags(), ReachabilityReachable);

    std::vector<std::uint32_t> seen;
    ASSERT_TRUE(internet->start([&](std::uint32_t flags) { seen.push_back(flags); }));
    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, 0);
    EXPECT_TRUE(seen.empty()); // Not synchronously: on the loop.
    // One pass of the loop delivers the queued change.
    platform::RunLoop::current()->runOnce();
    EXPECT_EQ(seen, (std::vector<std::uint32_t> { 0 }));

    // The same flags again are no change; after stop nothing arrives.
    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, 0);
    // This pass brings no callback, as the count of one below shows.
    platform::RunLoop::current()->runOnce();
    internet->stop();
    FakeReachabilityMonitor::setFlags(Kind::DefaultRoute, ReachabilityReachable);
    platform::RunLoop::current()->runOnce();
    EXPECT_EQ(seen.size(), 1u);

    // A change pending when the monitor goes away reaches nobody.
    ASSERT_TRUE(host->start([&](std::uint32_t flags) { seen.push_back(flags); }));
    FakeReachabilityMonitor::setHostFlags("api.example.com", 0);
    host.reset();
    platform::RunLoop::current()->runOnce();
    EXPECT_EQ(seen.size(), 1u);

    // Flags of nullopt mean unknown, and new monitors of that kind report them.
    FakeReachabilityMonitor::setFlags(Kind::LocalLink, std::nullopt);
    EXPECT_EQ(ReachabilityMonitor::forLocalLink()->flags(), std::nullopt);
    // Counts the starts: internet and host, once each.
    EXPECT_EQ(FakeReachabilityMonitor::startedCount(), 2);
    FakeReachabilityMonitor::uninstall();
    EXPECT_FALSE(dynamic_cast<FakeReachabilityMonitor*>(ReachabilityMonitor::forDefaultRoute().get()));
}
