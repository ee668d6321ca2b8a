#include "platform/foundation/Clock.h"

#include <chrono>
#include <mutex>

namespace platform {

namespace {
std::mutex clockMutex;
std::shared_ptr<Clock> installedClock;
}

double MonotonicClock::now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock& Clock::current()
{
    static MonotonicClock monotonic;
    std::lock_guard lock(clockMutex);
    return installedClock ? *installedClock : static_cast<Clock&>(monotonic);
}

void Clock::install(std::shared_ptr<Clock> clock)
{
    std::lock_guard lock(clockMutex);
    installedClock = std::move(clock);
}

}
