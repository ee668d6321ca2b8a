#pragma once

// FakeReachabilityMonitor: a monitor whose flags a test sets. install() makes every
// factory of ReachabilityMonitor return fakes until uninstall(). Flags are set per kind
// of target (and per host name); a target nothing was set for cannot be read. Every live
// fake of that target calls back on its run loop, in the default mode, when its flags
// changed.

#include "platform/net/ReachabilityMonitor.h"

#include <memory>
#include <optional>

namespace platform {
class RunLoop;
}

namespace platform::net {

class FakeReachabilityMonitor final : public ReachabilityMonitor {
public:
    explicit FakeReachabilityMonitor(ReachabilityTarget target);
    ~FakeReachabilityMonitor() override;

    static void install();
    static void uninstall();
    // Flags for every target of the kind; nothing: unreadable.
    static void setFlags(ReachabilityTarget::Kind kind, std::optional<std::uint32_t> flags);
    // Flags for one host name, ahead of the kind's flags.
    static void setHostFlags(const std::string& hostName, std::optional<std::uint32_t> flags);
    // Monitors made and started so far (tests check that a monitor was started).
    static int startedCount();

    std::optional<std::uint32_t> flags() override;
    bool start(std::function<void(std::uint32_t)> changed) override;
    void stop() override;
    bool isStarted() const { return static_cast<bool>(m_changed); }

private:
    void worldChanged();

    std::function<void(std::uint32_t)> m_changed;
    std::weak_ptr<RunLoop> m_loop;
    std::optional<std::uint32_t> m_lastFlags;
    std::shared_ptr<bool> m_alive;
};

}
