#pragma once

// Reachability: whether a host, an address or the local Wi-Fi network can be reached,
// over the stand-in's reachability monitors. A started monitor posts
// "kNetworkReachabilityChangedNotification" on the default notification center, with
// itself as the sender and no user information, on the run loop that started it; the
// observers then ask it for its status afresh. Destroying a monitor stops it first.
//
// Every status query logs the flags it read in one line.

#include "platform/net/ReachabilityMonitor.h"

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>

inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

// Network status: 0 not reachable, 1 through Wi-Fi or a local network, 2 through WWAN.
enum NetworkStatus : int {
    NotReachable = 0,
    ReachableViaWiFi = 1,
    ReachableViaWWAN = 2,
};

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    // Each gives a monitor that is not yet watching, or null when the target cannot be
    // watched.
    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    // An IPv4 socket address (address in network byte order).
    static std::shared_ptr<Reachability> reachabilityWithAddress(const sockaddr_in& hostAddress);
    // The default route (address 0.0.0.0): the device's general internet connectivity.
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    // The link-local network 169.254.0.0, judged by the Wi-Fi rule.
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();

    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Starts posting the change notification from the current thread's run loop; false
    // when watching cannot start.
    bool startNotifier();
    // Stops the notifications; harmless when never started or already stopped.
    void stopNotifier();

    // The status now; NotReachable when the flags cannot be read.
    NetworkStatus currentReachabilityStatus() const;
    // Whether the system can tell the target's state at all.
    bool isStatusKnown() const;
    // Whether a connection must first be made; false when the flags cannot be read.
    bool connectionRequired() const;

    // The general rule: not reachable without the reachable bit; WWAN when the WWAN bit
    // is set; Wi-Fi when no connection is required, or when it would be made on demand or
    // on traffic without intervention; otherwise not reachable.
    static NetworkStatus networkStatusForFlags(std::uint32_t flags);
    // The Wi-Fi rule: Wi-Fi when the reachable and direct bits are both set.
    static NetworkStatus localWiFiStatusForFlags(std::uint32_t flags);

    bool isLocalWiFi() const { return m_localWiFiRef; }

private:
    explicit Reachability(std::unique_ptr<platform::net::ReachabilityMonitor> monitor);
    static std::shared_ptr<Reachability> make(std::unique_ptr<platform::net::ReachabilityMonitor> monitor);

    std::unique_ptr<platform::net::ReachabilityMonitor> m_reachabilityRef;
    bool m_localWiFiRef { false };
};

// Writes the one log line "Reachability Flag Status: WR tcCiDld <tag>", each letter a
// "-" when its bit is clear.
void printReachabilityFlags(std::uint32_t flags, const char* tag);
