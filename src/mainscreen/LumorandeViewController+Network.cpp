// Network and memory monitoring: the three reachability monitors behind the
// isDeviceConnected flag, and the free-memory figure.
//
// Exactly three monitors run while monitoring is on: starting again first stops and drops
// the monitors already running.
//
// Each monitor has one use. The internet monitor (the default route) says whether the
// network can be used at all, so it alone sets isDeviceConnected: Wi-Fi going away while
// the cellular network stays leaves the device connected, and one well-known host being
// out of reach does not take the device offline. The host and Wi-Fi monitors only report
// their changes in the log. When the network comes back, the shares queued while it was
// gone are sent; they are also sent when monitoring starts with the network up.

#include "mainscreen/LumorandeViewController.h"

#include "sharing/SHR.h"
#include "utilities/Reachability.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"

using namespace platform;

namespace {
constexpr const char* kWatchedHostSetting = "reachability.host";
constexpr const char* kWatchedHostFallback = "www.google.com";
}

void LumorandeViewController::startReachabilityMonitor()
{
    stopReachabilityMonitor();
    network.hostReach = Reachability::reachabilityWithHostName(Settings::string(kWatchedHostSetting, kWatchedHostFallback));
    if (network.hostReach)
        network.hostReach->startNotifier();
    network.internetReach = Reachability::reachabilityForInternetConnection();
    if (network.internetReach) {
        network.internetReach->startNotifier();
        // The monitor speaks only of changes: the state at start is read here, so a device
        // that starts offline knows it. A state the system cannot tell changes nothing.
        if (network.internetReach->isStatusKnown())
            shell.isDeviceConnected = network.internetReach->currentReachabilityStatus() != NotReachable;
    }
    network.wifiReach = Reachability::reachabilityForLocalWiFi();
    if (network.wifiReach)
        network.wifiReach->startNotifier();
    SHR::flushOfflineQueue();
}

void LumorandeViewController::stopReachabilityMonitor()
{
    // A monitor stops its notifier when it goes.
    network.hostReach.reset();
    network.internetReach.reset();
    network.wifiReach.reset();
}

void LumorandeViewController::reachabilityChanged(const Notification& notification)
{
    auto monitor = [&]() -> std::shared_ptr<Reachability> {
        for (auto* current : { &network.hostReach, &network.internetReach, &network.wifiReach }) {
            if (*current && current->get() == notification.object)
                return *current;
        }
        return nullptr;
    }();
    if (!monitor)
        return;
    if (monitor == network.hostReach) {
        bool required = monitor->connectionRequired();
        platform::log(format("Network reachability: %@",
            required
                ? "Cellular data network is available.\n  Internet traffic will be routed through it after a connection is established."
                : "Cellular data network is active.\n  Internet traffic will be routed through it."));
    }
    networkMonitorAlert(*monitor);
}

void LumorandeViewController::networkMonitorAlert(Reachability& monitor)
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

    if (&monitor != network.internetReach.get())
        return;
    shell.isDeviceConnected = reachability != NotReachable;
    // The monitor speaks only on a change: a reachable report is the network coming back
    // (or moving to another route), when the queued shares can go.
    if (shell.isDeviceConnected)
        SHR::flushOfflineQueue();
    else
        updateBrowsersUINoNetwork();
}

unsigned LumorandeViewController::memoryAvailable()
{
    auto free = DeviceInfo::freeMemoryKiB();
    if (!free)
        return 0;
    // The figure is kept in 32 bits, as the callers compare and print it.
    return *free > 0xffffffffu ? 0xffffffffu : static_cast<unsigned>(*free);
}
