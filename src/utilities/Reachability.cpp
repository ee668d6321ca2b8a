/*
 * Wraps a ReachabilityMonitor into reachability objects for a host, an IPv4 address, the default
 * route or the local link, and turns the monitor's flag word into a NetworkStatus. Factories
 * return null when no monitor can be made, and every object is held in a shared_ptr so the change
 * callback can refer to it weakly. startNotifier posts kReachabilityChangedNotification with the
 * object on each change. Status queries read the monitor's current flags and log them.
 */
#include "utilities/Reachability.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <arpa/inet.h>

using namespace platform::net;

namespace {

constexpr std::uint32_t kLinkLocalNetwork = 0xA9FE0000; // 169.254.0.0

sockaddr_in ipv4Address(std::uint32_t hostOrder)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    // sin_addr takes network byte order; callers pass host order, the form kLinkLocalNetwork is
    // written in.
    address.sin_addr.s_addr = htonl(hostOrder);
    return address;
}

}

void printReachabilityFlags(std::uint32_t flags, const char* tag)
{
    // Each flag writes its letter or a dash in a fixed place: Reachable and IsDirect alone give
    // "-R ------d" followed by the tag.
    auto letter = [flags](std::uint32_t bit, char c) { return (flags & bit) ? c : '-'; };
    std::string line = "Reachability Flag Status: ";
    line += letter(ReachabilityIsWWAN, 'W');
    line += letter(ReachabilityReachable, 'R');
    line += ' ';
    line += letter(ReachabilityTransientConnection, 't');
    line += letter(ReachabilityConnectionRequired, 'c');
    line += letter(ReachabilityConnectionOnTraffic, 'C');
    line += letter(ReachabilityInterventionRequired, 'i');
    line += letter(ReachabilityConnectionOnDemand, 'D');
    line += letter(ReachabilityIsLocalAddress, 'l');
    line += letter(ReachabilityIsDirect, 'd');
    line += ' ';
    line += tag;
    platform::log(line);
}

Reachability::Reachability(std::unique_ptr<ReachabilityMonitor> monitor) : m_reachabilityRef(std::move(monitor))
{
}

std::shared_ptr<Reachability> Reachability::make(std::unique_ptr<ReachabilityMonitor> monitor)
{
    // A null monitor gives a null object, so every factory below reports failure as null.
    if (!monitor)
        return nullptr;
    // Created here so every object lives in a shared_ptr; without one, weak_from_this in
    // startNotifier would be empty and nothing would be posted.
    return std::shared_ptr<Reachability>(new Reachability(std::move(monitor)));
}

Reachability::~Reachability()
{
    stopNotifier();
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName)
{
    return make(ReachabilityMonitor::forHostName(hostName));
}

std::shared_ptr<Reachability> Reachability::reachabilityWithAddress(const sockaddr_in& hostAddress)
{
    // Only IPv4 addresses are accepted; any other family gives null.
    if (hostAddress.sin_family != AF_INET)
        return nullptr;
    std::uint32_t address = ntohl(hostAddress.sin_addr.s_addr);
    // The zero address stands for the default route and the link-local network for the
    // local link, as the platform's reachability service read them.
    if (address == 0)
        return make(ReachabilityMonitor::forDefaultRoute());
    if (address == kLinkLocalNetwork)
        return make(ReachabilityMonitor::forLocalLink());
    return make(ReachabilityMonitor::forAddress(address));
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection()
{
    return reachabilityWithAddress(ipv4Address(0));
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi()
{
    auto reachability = reachabilityWithAddress(ipv4Address(kLinkLocalNetwork));
    // Marks the object so that currentReachabilityStatus uses localWiFiStatusForFlags instead of
    // networkStatusForFlags.
    if (reachability)
        reachability->m_localWiFiRef = true;
    return reachability;
}

bool Reachability::startNotifier()
{
    // The callback holds the monitor weakly: a change that arrives after the monitor is
    // gone posts nothing.
    return m_reachabilityRef->start([weak = weak_from_this()](std::uint32_t) {
        if (auto self = weak.lock())
            platform::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, std::shared_ptr<const void>(self));
    });
}

void Reachability::stopNotifier()
{
    if (m_reachabilityRef)
        m_reachabilityRef->stop();
}

NetworkStatus Reachability::currentReachabilityStatus() const
{
    auto flags = m_reachabilityRef->flags();
    // Unknown flags read as NotReachable; isStatusKnown tells that case apart from a known
    // unreachable state.
    if (!flags)
        return NotReachable;
    return m_localWiFiRef ? localWiFiStatusForFlags(*flags) : networkStatusForFlags(*flags);
}

bool Reachability::isStatusKnown() const
{
    return m_reachabilityRef->flags().has_value();
}

bool Reachability::connectionRequired() const
{
    auto flags = m_reachabilityRef->flags();
    return flags && (*flags & ReachabilityConnectionRequired);
}

NetworkStatus Reachability::networkStatusForFlags(std::uint32_t flags)
{
    printReachabilityFlags(flags, "networkStatusForFlags");
    if (!(flags & ReachabilityReachable))
        return NotReachable;
    // WWAN is tested before the connection-required bit, so a cellular path counts as reachable
    // even when a connection must still be made.
    if (flags & ReachabilityIsWWAN)
        return ReachableViaWWAN;
    if (!(flags & ReachabilityConnectionRequired))
        return ReachableViaWiFi;
    // A connection that starts on traffic or on demand without intervention counts as WiFi; with
    // InterventionRequired set, or with neither automatic bit, the result is NotReachable.
    if ((flags & (ReachabilityConnectionOnTraffic | ReachabilityConnectionOnDemand)) && !(flags & ReachabilityInterventionRequired))
        return ReachableViaWiFi;
    return NotReachable;
}

NetworkStatus Reachability::localWiFiStatusForFlags(std::uint32_t flags)
{
    printReachabilityFlags(flags, "localWiFiStatusForFlags");
    // Both Reachable and IsDirect must be set; either one alone gives NotReachable.
    if ((flags & ReachabilityReachable) && (flags & ReachabilityIsDirect))
        return ReachableViaWiFi;
    return NotReachable;
}
