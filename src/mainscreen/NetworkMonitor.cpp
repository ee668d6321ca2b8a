#include "mainscreen/NetworkMonitor.h"

#include "sharing/SHR.h"
#include "utilities/Reachability.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"

using platform::format;

namespace {
constexpr const char* kWatchedHostSetting = "reachability.host";
constexpr const char* kWatchedHostFallback = "www.google.com";
}

NetworkMonitor::NetworkMonitor(std::unique_ptr<NetworkMonitorHost> host) : m_host(std::move(host))
{
}

NetworkMonitor::~NetworkMonitor() = default;

void NetworkMonitor::startReachabilityMonitor()
{
    stopReachabilityMonitor();
    m_hostReach = Reachability::reachabilityWithHostName(platform::Settings::string(kWatchedHostSetting, kWatchedHostFallback));
    if (m_hostReach)
        m_hostReach->startNotifier();
    m_internetReach = Reachability::reachabilityForInternetConnection();
    if (m_internetReach) {
        m_internetReach->startNotifier();
        // The monitor speaks only of changes: the state at start is read here, so a device
        // that starts offline knows it. A state the system cannot tell changes nothing.
        if (m_internetReach->isStatusKnown())
            setConnected(m_internetReach->currentReachabilityStatus() != NotReachable);
    }
    m_wifiReach = Reachability::reachabilityForLocalWiFi();
    if (m_wifiReach)
        m_wifiReach->startNotifier();
    SHR::flushOfflineQueue();
}

void NetworkMonitor::stopReachabilityMonitor()
{
    // A monitor stops its notifier when it goes.
    m_hostReach.reset();
    m_internetReach.reset();
    m_wifiReach.reset();
}

void NetworkMonitor::reachabilityChanged(const platform::Notification& notification)
{
    auto monitor = [&]() -> std::shared_ptr<Reachability> {
        for (auto* current : { &m_hostReach, &m_internetReach, &m_wifiReach }) {
            if (*current && current->get() == notification.object)
                return *current;
        }
        return nullptr;
    }();
    if (!monitor)
        return;
    if (monitor == m_hostReach) {
        bool required = monitor->connectionRequired();
        platform::log(format("Network reachability: %@",
            required
                ? "Cellular data network is available.\n  Internet traffic will be routed through it after a connection is established."
                : "Cellular data network is active.\n  Internet traffic will be routed through it."));
    }
    networkMonitorAlert(*monitor);
}

void NetworkMonitor::networkMonitorAlert(Reachability& monitor)
{
    bool required = monitor.connectionRequired();
    const NetworkStatus reachability = monitor.currentReachabilityStatus();
    std::string status;
    switch (reachability) {
    case NotReachable:
        status = "Access Not Available";
        // Not reachable never says that a connection is required.
        required = false;
        break;
    case ReachableViaWiFi:
        status = "Reachable WiFi";
        break;
    case ReachableViaWWAN:
        status = "Reachable WWAN";
        break;
    }
    if (required)
        status = format("%@, Connection Required", status);
    platform::log(format("Connection Change: %@", status));

    if (&monitor != m_internetReach.get())
        return;
    const bool connected = reachability != NotReachable;
    setConnected(connected);
    // The monitor speaks only on a change: a reachable report is the network coming back
    // (or moving to another route), when the queued shares can go.
    if (connected)
        SHR::flushOfflineQueue();
    else
        m_host->networkWentAway();
}

std::vector<std::shared_ptr<Reachability>> NetworkMonitor::runningMonitors() const
{
    std::vector<std::shared_ptr<Reachability>> running;
    for (const auto& monitor : { m_hostReach, m_internetReach, m_wifiReach }) {
        if (monitor)
            running.push_back(monitor);
    }
    return running;
}
