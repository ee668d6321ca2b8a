// Network and memory monitoring: the three reachability monitors behind the
// isDeviceConnected flag, and the free-memory figure.
//
// Exactly three monitors run while monitoring is on: starting again first stops and drops
// the monitors already running.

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
    if (network.internetReach)
        network.internetReach->startNotifier();
    network.wifiReach = Reachability::reachabilityForLocalWiFi();
    if (network.wifiReach)
        network.wifiReach->startNotifier();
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
        platform::log(format("Network reachability: %@", required
            ? "Cellular data network is available.\n  Internet traffic will be routed through it after a connection is established."
            : "Cellular data network is active.\n  Internet traffic will be routed through it."));
    }
    networkMonitorAlert(*monitor);
}

void LumorandeViewController::networkMonitorAlert(Reachability& monitor)
{
    bool required = monitor.connectionRequired();
    std::string status;
    switch (monitor.currentReachabilityStatus()) {
    case NotReachable:
        shell.isDeviceConnected = false;
        updateBrowsersUINoNetwork();
        status = "Access Not Available";
        // Not reachable never says that a connection is required.
        required = false;
        break;
    case ReachableViaWiFi:
        shell.isDeviceConnected = true;
        status = "Reachable WiFi";
        break;
    case ReachableViaWWAN:
        shell.isDeviceConnected = true;
        status = "Reachable WWAN";
        break;
    }
    if (required)
        status = format("%@, Connection Required", status);
    platform::log(format("Connection Change: %@", status));
    // Shares made while offline wait in the sharing queue until the network is back.
    if (shell.isDeviceConnected)
        SHR::flushOfflineQueue();
}

unsigned LumorandeViewController::memoryAvailable()
{
    auto free = DeviceInfo::freeMemoryKiB();
    if (!free)
        return 0;
    // The figure is kept in 32 bits, as the callers compare and print it.
    return *free > 0xffffffffu ? 0xffffffffu : static_cast<unsigned>(*free);
}
