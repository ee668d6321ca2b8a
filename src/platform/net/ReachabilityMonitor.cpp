/*
 * Computes reachability flags for a host name, an IPv4 address, the default route or the local
 * link. It uses the interface list, the kernel routing tables and route checks, and it watches for
 * changes over a netlink socket. readFlags dispatches on the target kind.
 * NetlinkReachabilityMonitor re-reads the flags after each burst of link, address or route
 * messages and calls back only when they change. make builds monitors through an optional factory
 * set by setFactory, which a mutex guards. No host name is ever resolved; a name that is not an
 * IPv4 literal is judged by the default route.
 */
#include "platform/net/ReachabilityMonitor.h"

#include "platform/foundation/RunLoop.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::net {

namespace {

std::mutex factoryMutex;
ReachabilityMonitor::Factory factoryOverride;

// Address and netmask are in host byte order, ready for masking and comparison.
struct Interface {
    std::uint32_t address;
    std::uint32_t netmask;
    bool loopback;
};

// The IPv4 addresses of the interfaces that are up and running.
std::optional<std::vector<Interface>> upInterfaces()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<Interface> out;
    for (ifaddrs* item = list; item; item = item->ifa_next) {
        // Interfaces that are up but not running are left out.
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET || !(item->ifa_flags & IFF_UP) || !(item->ifa_flags & IFF_RUNNING))
            continue;
        Interface interface {
        };
        interface.address = ntohl(reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr);
        // With no netmask the mask is all ones, so only the exact address counts as being on the
        // interface's network.
        interface.netmask = item->ifa_netmask ? ntohl(reinterpret_cast<sockaddr_in*>(item->ifa_netmask)->sin_addr.s_addr) : 0xffffffffu;
        interface.loopback = (item->ifa_flags & IFF_LOOPBACK) != 0;
        out.push_back(interface);
    }
    ::freeifaddrs(list);
    return out;
}

// Whether the routing table has a default route (IPv4 or IPv6).
bool hasDefaultRoute()
{
    if (FILE* routes = std::fopen("/proc/net/route", "r")) {
        char line[512];
        bool found = false;
        while (std::fgets(line, sizeof line, routes)) {
            char name[64];
            unsigned destination = 1, gateway = 0, flags = 0;
            // A line counts when its destination field is 0 and the lowest bit of its flags is
            // set; the header line fails to scan four hex fields and is skipped.
            if (std::sscanf(line, "%63s %x %x %x", name, &destination, &gateway, &flags) == 4 && destination == 0 && (flags & 0x1))
                found = true;
        }
        std::fclose(routes);
        if (found)
            return true;
    }
    // Read only when the IPv4 table is missing or has no default route; if neither file can be
    // read, there is no default route.
    if (FILE* routes = std::fopen("/proc/net/ipv6_route", "r")) {
        char line[512];
        bool found = false;
        while (std::fgets(line, sizeof line, routes)) {
            // A default route: destination ::/0 and a device other than "lo".
            if (std::strncmp(line, "00000000000000000000000000000000 00", 35) == 0 && !std::strstr(line, " lo\n"))
                found = true;
        }
        std::fclose(routes);
        return found;
    }
    return false;
}

// Whether the kernel has a route to the address: connecting a datagram socket sends
// nothing and fails when there is none.
bool hasRouteTo(std::uint32_t address)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    target.sin_addr.s_addr = htonl(address);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    ::close(fd);
    return ok;
}

std::optional<std::uint32_t> flagsForAddress(std::uint32_t address)
{
    auto interfaces = upInterfaces();
    if (!interfaces)
        return std::nullopt;
    // Loopback addresses 127/8 are reachable, local and direct without checking interfaces, but
    // only once the interface list could be read.
    if ((address >> 24) == 127)
        return ReachabilityReachable | ReachabilityIsLocalAddress | ReachabilityIsDirect;
    std::uint32_t flags = 0;
    for (const auto& interface : *interfaces) {
        if (interface.address == address)
            flags |= ReachabilityIsLocalAddress | ReachabilityIsDirect;
        else if (!interface.loopback && (interface.address & interface.netmask) == (address & interface.netmask))
            flags |= ReachabilityIsDirect;
    }
    // Address 0 is never checked for a route, so only an interface match can make it reachable.
    if (flags || (address != 0 && hasRouteTo(address)))
        flags |= ReachabilityReachable;
    return flags;
}

std::optional<std::uint32_t> readFlags(const ReachabilityTarget& target)
{
    switch (target.kind) {
    case ReachabilityTarget::Kind::Address:
        // Address 0 falls through to the default-route check.
        if (target.address != 0)
            return flagsForAddress(target.address);
        [[fallthrough]];
    case ReachabilityTarget::Kind::DefaultRoute: {
        auto interfaces = upInterfaces();
        if (!interfaces)
            return std::nullopt;
        return hasDefaultRoute() ? std::uint32_t(ReachabilityReachable) : 0u;
    }
    case ReachabilityTarget::Kind::LocalLink: {
        auto interfaces = upInterfaces();
        if (!interfaces)
            return std::nullopt;
        // Any non-loopback interface that is up and running makes the local link reachable and
        // direct, whatever its address.
        for (const auto& interface : *interfaces) {
            if (!interface.loopback)
                return ReachabilityReachable | ReachabilityIsDirect;
        }
        return 0u;
    }
    case ReachabilityTarget::Kind::HostName: {
        in_addr literal {};
        if (::inet_pton(AF_INET, target.hostName.c_str(), &literal) == 1)
            return flagsForAddress(ntohl(literal.s_addr));
        // Only the exact lower-case name "localhost" is treated as local here.
        if (target.hostName == "localhost")
            return ReachabilityReachable | ReachabilityIsLocalAddress | ReachabilityIsDirect;
        // No resolution: the host is as reachable as the default route.
        ReachabilityTarget route;
        return readFlags(route);
    }
    }
    return std::nullopt;
}

class NetlinkReachabilityMonitor final : public ReachabilityMonitor {
public:
    explicit NetlinkReachabilityMonitor(ReachabilityTarget target) : ReachabilityMonitor(std::move(target)) { }
    ~NetlinkReachabilityMonitor() override { stop(); }

    std::optional<std::uint32_t> flags() override { return readFlags(target()); }

    // Calling start again first tears down the previous watch, so one monitor holds at most one
    // socket and one callback. The flags read here become the baseline, so the first callback
    // comes only on a real change. The current run loop is recorded so that stop() removes the
    // source from that same loop. Returns false, with nothing registered, when the socket cannot
    // be opened or bound.
    bool start(std::function<void(std::uint32_t)> changed) override
    {
        stop();
        int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (fd < 0)
            return false;
        sockaddr_nl address {};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_changed = std::move(changed);
        m_last = flags();
        m_loop = RunLoop::current();
        // The source is removed in stop(), which the destructor calls: `this` outlives it.
        m_source = m_loop->addFdSource(m_fd, RunLoop::Readable, [this](unsigned) { drain(); }, { kCommonRunLoopModes });
        return true;
    }

    void stop() override
    {
        if (m_loop && m_source)
            m_loop->removeFdSource(m_source);
        m_source = 0;
        m_loop.reset();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_changed = nullptr;
    }

private:
    // The content of the netlink messages is ignored; they only signal that something may have
    // changed.
    void drain()
    {
        char buffer[8192];
        // Read what is queued (bounded), then look at the flags once.
        for (int round = 0; round < 64; ++round) {
            if (::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
                break;
        }
        auto now = flags();
        // An unreadable state neither fires the callback nor replaces the last known flags.
        if (now == m_last || !now)
            return;
        m_last = now;
        // A copy is called so that the callback may call stop(), which clears m_changed, without
        // destroying the function while it runs.
        auto changed = m_changed;
        if (changed)
            changed(*now);
    }

    int m_fd { -1 };
    std::shared_ptr<RunLoop> m_loop;
    RunLoop::SourceId m_source { 0 };
    std::function<void(std::uint32_t)> m_changed;
    std::optional<std::uint32_t> m_last;
};

}

std::unique_ptr<ReachabilityMonitor> ReachabilityMonitor::make(const ReachabilityTarget& target)
{
    // An empty host name yields no monitor at all, so callers must handle nullptr.
    if (target.kind == ReachabilityTarget::Kind::HostName && target.hostName.empty())
        return nullptr;
    Factory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = factoryOverride;
    }
    // A factory set through setFactory replaces the netlink monitor for every target kind; it is
    // copied under the lock and called outside it.
    if (factory)
        return factory(target);
    return std::make_unique<NetlinkReachabilityMonitor>(target);
}

void ReachabilityMonitor::setFactory(Factory factory)
{
    std::lock_guard lock(factoryMutex);
    factoryOverride = std::move(factory);
}

std::unique_ptr<ReachabilityMonitor> ReachabilityMonitor::forHostName(const std::string& hostName)
{
    return make({ ReachabilityTarget::Kind::HostName, hostName, 0 });
}

std::unique_ptr<ReachabilityMonitor> ReachabilityMonitor::forAddress(std::uint32_t ipv4HostOrder)
{
    return make({ ReachabilityTarget::Kind::Address, {}, ipv4HostOrder });
}

std::unique_ptr<ReachabilityMonitor> ReachabilityMonitor::forDefaultRoute()
{
    return make({ ReachabilityTarget::Kind::DefaultRoute, {}, 0 });
}

std::unique_ptr<ReachabilityMonitor> ReachabilityMonitor::forLocalLink()
{
    return make({ ReachabilityTarget::Kind::LocalLink, {}, 0xA9FE0000u });
}

}
