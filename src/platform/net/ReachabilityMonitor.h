#pragma once

// ReachabilityMonitor: the layer under the system's network reachability. A monitor
// watches one target (a host name, an IPv4 address, the default route or the local
// link) and answers the platform's reachability flags for it. Reading the flags never
// blocks: a host name is not resolved (its flags are those of the route traffic to it
// would take). started monitors call back on the run loop that started them, in the
// default mode, when the flags change; changes come from the kernel's routing socket
// (links, addresses and routes).
//
// Tests replace every monitor the factories make with FakeReachabilityMonitor.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::net {

// The platform's bit values, kept because the system's code tests them.
enum ReachabilityFlag : std::uint32_t {
    ReachabilityTransientConnection = 1u << 0,
    ReachabilityReachable = 1u << 1,
    ReachabilityConnectionRequired = 1u << 2,
    ReachabilityConnectionOnTraffic = 1u << 3,
    ReachabilityInterventionRequired = 1u << 4,
    ReachabilityConnectionOnDemand = 1u << 5,
    ReachabilityIsLocalAddress = 1u << 16,
    ReachabilityIsDirect = 1u << 17,
    ReachabilityIsWWAN = 1u << 18,
};

struct ReachabilityTarget {
    enum class Kind { HostName, Address, DefaultRoute, LocalLink };
    Kind kind { Kind::DefaultRoute };
    std::string hostName;
    // IPv4 address in host byte order (Address only).
    std::uint32_t address { 0 };
};

class ReachabilityMonitor {
public:
    virtual ~ReachabilityMonitor() = default;

    // Nothing when the target cannot be watched (an empty host name).
    static std::unique_ptr<ReachabilityMonitor> forHostName(const std::string& hostName);
    static std::unique_ptr<ReachabilityMonitor> forAddress(std::uint32_t ipv4HostOrder);
    static std::unique_ptr<ReachabilityMonitor> forDefaultRoute();
    static std::unique_ptr<ReachabilityMonitor> forLocalLink();
    static std::unique_ptr<ReachabilityMonitor> make(const ReachabilityTarget& target);

    // Replaces what the factories make (tests); an empty function restores the real one.
    using Factory = std::function<std::unique_ptr<ReachabilityMonitor>(const ReachabilityTarget&)>;
    static void setFactory(Factory factory);

    const ReachabilityTarget& target() const { return m_target; }
    // The flags now; nothing when they cannot be read.
    virtual std::optional<std::uint32_t> flags() = 0;
    // Calls `changed` with the new flags on the current thread's run loop after each
    // change; false when watching cannot start. Starting again replaces the callback.
    virtual bool start(std::function<void(std::uint32_t)> changed) = 0;
    // Stops the callbacks; harmless when not started or already stopped.
    virtual void stop() = 0;

protected:
    explicit ReachabilityMonitor(ReachabilityTarget target) : m_target(std::move(target)) { }

private:
    ReachabilityTarget m_target;
};

}
