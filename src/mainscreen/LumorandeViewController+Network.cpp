// Network and memory: reachability monitoring (mainscreen/NetworkMonitor), which owns the
// "device is connected" flag, and the free-memory figure (mainscreen/MemoryMonitor).

#include "mainscreen/LumorandeViewController.h"

#include "mainscreen/MemoryMonitor.h"
#include "mainscreen/NetworkMonitor.h"

namespace {

// The screen as the network monitor changes it. The controller owns the monitor that owns
// this, so the reference never outlives the controller.
class NetworkMonitorScreen final : public NetworkMonitorHost {
public:
    explicit NetworkMonitorScreen(LumorandeViewController& controller) : m_controller(controller) { }

    void networkWentAway() override { m_controller.updateBrowsersUINoNetwork(); }

private:
    LumorandeViewController& m_controller;
};

}

std::shared_ptr<NetworkMonitor> LumorandeViewController::makeNetworkMonitor()
{
    return std::make_shared<NetworkMonitor>(std::make_unique<NetworkMonitorScreen>(*this));
}

void LumorandeViewController::startReachabilityMonitor()
{
    networkMonitor().startReachabilityMonitor();
}

void LumorandeViewController::stopReachabilityMonitor()
{
    networkMonitor().stopReachabilityMonitor();
}

void LumorandeViewController::reachabilityChanged(const platform::Notification& notification)
{
    networkMonitor().reachabilityChanged(notification);
}

void LumorandeViewController::networkMonitorAlert(Reachability& monitor)
{
    networkMonitor().networkMonitorAlert(monitor);
}

unsigned LumorandeViewController::memoryAvailable()
{
    return MemoryMonitor::memoryAvailable();
}
