/*
 * Sends a URL queued offline for the SHRInstapaper sharer to a fake reading-list service over TLS
 * once the default route turns reachable. An in-memory keychain holds the stored username and
 * password, and the queue file is removed and the helper reset so nothing from another run is
 * queued. All three monitors report 0 before the controller is built, so it starts offline.
 */
#include "StartUpEnvironment.h"

#include "peers/FormServicePeer.h"
#include "peers/TestCertificates.h"
#include "platform/net/TLSSettings.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainStore.h"
#include "sharing/SHR.h"
#include "sharing/SHRItem.h"

#include <gtest/gtest.h>

using namespace platform;
using mainscreentest::StartUpEnvironment;

TEST(OfflineShares, TheNetworkComingBackSendsWhatWasQueued)
{
    StartUpEnvironment env;
    Keychain::installStore(std::make_shared<MemoryKeychainStore>());
    (void)FileManager::removeItem(SHR::offlineQueuePath());
    SHR::resetCurrentHelper();
    peers::FormServicePeer readingList(peers::FormServicePeer::Service::ReadingList);
    readingList.addAccount("alice", "pw");
    Settings::set(net::kExtraCAFileSetting, peers::TestCertificates::shared().authorityFile());
    Settings::set("sharing.reading_list.host", readingList.host());
    SHR::setAuthValue_forKey_forSharer("alice", "username", "SHRInstapaper");
    SHR::setAuthValue_forKey_forSharer("pw", "password", "SHRInstapaper");

    for (auto kind : { net::ReachabilityTarget::Kind::DefaultRoute, net::ReachabilityTarget::Kind::HostName, net::ReachabilityTarget::Kind::LocalLink })
        net::FakeReachabilityMonitor::setFlags(kind, 0);
    auto controller = env.buildController();
    env.time.loop().runOnce();
    SHR::addToOfflineQueue_forSharer(*SHRItem::URL(*net::URL::parse("https://example.com/queued")), "SHRInstapaper");

    // 2 marks the default route reachable, as kReachable does in the network tests.
    net::FakeReachabilityMonitor::setFlags(net::ReachabilityTarget::Kind::DefaultRoute, 2);
    const double start = MonotonicClock().now();
    // The share goes over a real connection, so this polls the main run loop in 10 ms slices of
    // real time until the service saves something or 15 seconds pass.
    while (readingList.saved().empty() && MonotonicClock().now() - start < 15)
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.01, true);
    EXPECT_TRUE(controller->shell.isDeviceConnected);
    ASSERT_EQ(readingList.saved().size(), 1u);
    EXPECT_EQ(readingList.saved().front().at("url"), "https://example.com/queued");
    EXPECT_FALSE(SHR::getOfflineQueueList());
    Keychain::installStore(nullptr);
}
