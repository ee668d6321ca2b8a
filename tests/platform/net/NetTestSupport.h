#pragma once

// Helpers for network tests: serve the main run loop until something happened, bounded
// in real time, so a broken engine fails the test instead of hanging it.

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

#include <functional>
#include <string>

namespace nettest {

using testsupport::runUntil;

// Serves the loop for a short real while (to show that nothing more arrives).
inline void settle(double realSeconds = 0.2, const std::string& mode = platform::kDefaultRunLoopMode)
{
    runUntil([] { return false; }, realSeconds, mode);
}

}
