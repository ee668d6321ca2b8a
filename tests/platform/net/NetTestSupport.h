#pragma once

// Helpers for network tests: serve the main run loop until something happened, bounded
// in real time, so a broken engine fails the test instead of hanging it.

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <string>

namespace nettest {

inline bool runUntil(const std::function<bool()>& done, double realSeconds = 10, const std::string& mode = platform::kDefaultRunLoopMode)
{
    auto loop = platform::RunLoop::current();
    const double start = platform::MonotonicClock().now();
    while (!done()) {
        if (platform::MonotonicClock().now() - start > realSeconds)
            return false;
        loop->runMode(mode, platform::Clock::current().now() + 0.05, true);
    }
    return true;
}

// Serves the loop for a short real while (to show that nothing more arrives).
inline void settle(double realSeconds = 0.2, const std::string& mode = platform::kDefaultRunLoopMode)
{
    runUntil([] { return false; }, realSeconds, mode);
}

}
