#pragma once

// NetworkMonitor: the main screen's three reachability monitors, behind its "device is
// connected" flag.
//
// Exactly three monitors run while monitoring is on: starting again first stops and drops
// the monitors already running.
//
// Each monitor has one use. The internet monitor (the default route) says whether the
// network can be used at all, so it alone sets the flag: Wi-Fi going away while the
// cellular network stays leaves the device connected, and one well-known host being out
// of reach does not take the device offline. The host and Wi-Fi monitors only report
// their changes in the log. When the network comes back, the shares queued while it was
// gone are sent; they are also sent when monitoring starts with the network up.
//
// The monitors post their changes as notifications, which the screen observes and hands
// to reachabilityChanged. Main thread only.

#include <memory>
#include <vector>

class Reachability;

namespace platform {
struct Notification;
}

// What the monitor changes on the rest of the main screen.
class NetworkMonitorHost {
public:
    virtual ~NetworkMonitorHost() = default;
    // The network has gone: the panes stop loading and show their offline state.
    virtual void networkWentAway() = 0;
};

class NetworkMonitor {
public:
    explicit NetworkMonitor(std::unique_ptr<NetworkMonitorHost> host);
    ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    void startReachabilityMonitor();
    void stopReachabilityMonitor();
    void reachabilityChanged(const platform::Notification& notification);
    void networkMonitorAlert(Reachability& monitor);

    // Whether the network can be used. Until the internet monitor tells, it is what the
    // screen set (construction takes the network as up).
    bool isConnected() const { return m_connected; }
    void setConnected(bool connected) { m_connected = connected; }

    // The monitors running now: none, or the host's, the internet's and the Wi-Fi's.
    std::vector<std::shared_ptr<Reachability>> runningMonitors() const;
    // Each of them while it runs: the settings' host, the internet, the local Wi-Fi.
    const std::shared_ptr<Reachability>& hostReach() const { return m_hostReach; }
    const std::shared_ptr<Reachability>& internetReach() const { return m_internetReach; }
    const std::shared_ptr<Reachability>& wifiReach() const { return m_wifiReach; }

private:
    std::unique_ptr<NetworkMonitorHost> m_host;
    std::shared_ptr<Reachability> m_hostReach;
    std::shared_ptr<Reachability> m_internetReach;
    std::shared_ptr<Reachability> m_wifiReach;
    bool m_connected { false };
};
