// Network and memory: reachability monitoring (mainscreen/NetworkMonitor) behind the
// shell's isDeviceConnected flag, and the free-memory figure.

#include "mainscreen/LumorandeViewController.h"

#include "mainscreen/NetworkMonitor.h"

#include "platform/foundation/DeviceInfo.h"

namespace {

// The screen as the network monitor changes it. The controller owns the monitor that owns
// this, so the reference never outlives the controller.
class NetworkMonitorScreen final : public NetworkMonitorHost {
public:
    explicit NetworkMonitorScreen(LumorandeViewController& controller) : m_controller(controller) { }

    void setDeviceConnected(bool connected) override { m_controller.shell.isDeviceConnected = connected; }
    void networkWentAway() override { m_controller.updateBrowsersUINoNetwork(); }

private:
    LumorandeViewController& m_controller;
};

}

NetworkMonitor& LumorandeViewController::networkMonitor()
{
    if (!m_networkMonitor)
        m_networkMonitor = std::make_shared<NetworkMonitor>(std::make_unique<NetworkMonitorScreen>(*this));
    return *m_networkMonitor;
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
    auto free = platform::DeviceInfo::freeMemoryKiB();
    if (!free)
        return 0;
    // The figure is kept in 32 bits, as the callers compare and print it.
    return *free > 0xffffffffu ? 0xffffffffu : static_cast<unsigned>(*free);
}
