/*
 * A test double for reachability. One process-wide World holds, under one mutex, the flags tests
 * set per target kind and per host name, the list of live fakes and a count of starts. The setters
 * store the flags, copy the live list and then tell each fake outside the lock. A started fake
 * posts a zero-delay timer on the loop it started on. That timer rereads the flags and calls back
 * only when they are readable and differ from the last ones seen.
 */
#include "platform/net/FakeReachabilityMonitor.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace platform::net {

namespace {

struct World {
    std::mutex mutex;
    std::map<ReachabilityTarget::Kind, std::optional<std::uint32_t>> byKind;
    std::map<std::string, std::optional<std::uint32_t>> byHost;
    std::vector<FakeReachabilityMonitor*> live;
    int started { 0 };
};

World& world()
{
    // The World is never deleted, so it stays usable from destructors that run at exit.
    static World* shared = new World;
    return *shared;
}

}

FakeReachabilityMonitor::FakeReachabilityMonitor(ReachabilityTarget target)
    : ReachabilityMonitor(std::move(target)),
      m_alive(std::make_shared<bool>(true))
{
    // Every fake registers for its whole life, started or not, so that setters reach it;
    // worldChanged ignores fakes that are not started.
    std::lock_guard lock(world().mutex);
    world().live.push_back(this);
}

FakeReachabilityMonitor::~FakeReachabilityMonitor()
{
    // stop() runs first, so a timer already posted finds m_changed empty; m_alive also dies with
    // the object.
    stop();
    std::lock_guard lock(world().mutex);
    std::erase(world().live, this);
}

void FakeReachabilityMonitor::install()
{
    ReachabilityMonitor::setFactory([](const ReachabilityTarget& target) -> std::unique_ptr<ReachabilityMonitor> {
        return std::make_unique<FakeReachabilityMonitor>(target);
    });
}

void FakeReachabilityMonitor::uninstall()
{
    ReachabilityMonitor::setFactory(nullptr);
    // Clears every flag and the start count, so the next test begins with every target unreadable;
    // live fakes stay registered.
    std::lock_guard lock(world().mutex);
    world().byKind.clear();
    world().byHost.clear();
    world().started = 0;
}

void FakeReachabilityMonitor::setFlags(ReachabilityTarget::Kind kind, std::optional<std::uint32_t> flags)
{
    std::vector<FakeReachabilityMonitor*> live;
    {
        std::lock_guard lock(world().mutex);
        world().byKind[kind] = flags;
        // The list is copied under the lock and walked after it, so worldChanged, which posts to a
        // run loop, runs with the mutex free.
        live = world().live;
    }
    for (auto* monitor : live)
        monitor->worldChanged();
}

void FakeReachabilityMonitor::setHostFlags(const std::string& hostName, std::optional<std::uint32_t> flags)
{
    std::vector<FakeReachabilityMonitor*> live;
    {
        std::lock_guard lock(world().mutex);
        world().byHost[hostName] = flags;
        live = world().live;
    }
    for (auto* monitor : live)
        monitor->worldChanged();
}

int FakeReachabilityMonitor::startedCount()
{
    std::lock_guard lock(world().mutex);
    return world().started;
}

std::optional<std::uint32_t> FakeReachabilityMonitor::flags()
{
    std::lock_guard lock(world().mutex);
    // A host's own entry wins over its kind even when it holds nothing: a host set to nullopt
    // stays unreadable although its kind has flags.
    if (target().kind == ReachabilityTarget::Kind::HostName) {
        auto host = world().byHost.find(target().hostName);
        if (host != world().byHost.end())
            return host->second;
    }
    auto kind = world().byKind.find(target().kind);
    if (kind != world().byKind.end())
        return kind->second;
    // A target no test has spoken of is one whose state cannot be read.
    return std::nullopt;
}

bool FakeReachabilityMonitor::start(std::function<void(std::uint32_t)> changed)
{
    m_changed = std::move(changed);
    m_loop = RunLoop::current();
    // The flags at start are the baseline, so a later change to the same value gives no callback.
    m_lastFlags = flags();
    std::lock_guard lock(world().mutex);
    // Counted on each start() call, including restarts of the same monitor.
    ++world().started;
    return true;
}

void FakeReachabilityMonitor::stop()
{
    // Clearing m_changed makes isStarted() false and turns timers already posted into no-ops.
    m_changed = nullptr;
    m_loop.reset();
}

void FakeReachabilityMonitor::worldChanged()
{
    // A fake that was never started, that was stopped, or whose loop is gone posts nothing.
    auto loop = m_loop.lock();
    if (!m_changed || !loop)
        return;
    // Delivered like a change from the system: on the monitor's loop, in the default
    // mode, and not at all once the monitor stopped or went away.
    loop->addTimer(0, RunLoop::Repeats::No,
        [this, alive = std::weak_ptr<bool>(m_alive)] {
            // alive is a weak copy of m_alive, so a timer that fires after the fake was destroyed
            // returns before it touches this.
            if (!alive.lock() || !m_changed)
                return;
            auto now = flags();
            // An unreadable state is never reported and never replaces m_lastFlags: 5, unset, 5
            // gives no callback, while 5, unset, 6 gives one.
            if (!now || now == m_lastFlags)
                return;
            m_lastFlags = now;
            // The callback is copied before the call, so it stays alive even if the callback stops
            // this monitor.
            auto changed = m_changed;
            changed(*now);
        },
        { kDefaultRunLoopMode });
}

}
