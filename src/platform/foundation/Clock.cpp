#include "platform/foundation/Clock.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace platform {

namespace {
std::mutex clockMutex;
std::shared_ptr<Clock> installedClock;

// Every clock ever installed stays alive until exit, and the monotonic clock is never
// destroyed, so a thread still reading Clock::current() during shutdown or right after a
// test swapped clocks never reads a dead object.
std::vector<std::shared_ptr<Clock>>& retiredClocks()
{
    static auto* clocks = new std::vector<std::shared_ptr<Clock>>;
    return *clocks;
}
}

double MonotonicClock::now() const
{
    using namespace std::chrono;
    return kOrigin + duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock& Clock::current()
{
    static auto* monotonic = new MonotonicClock;
    std::lock_guard lock(clockMutex);
    return installedClock ? *installedClock : static_cast<Clock&>(*monotonic);
}

void Clock::install(std::shared_ptr<Clock> clock)
{
    std::lock_guard lock(clockMutex);
    if (installedClock)
        retiredClocks().push_back(installedClock);
    installedClock = std::move(clock);
}

}
