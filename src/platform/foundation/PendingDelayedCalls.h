#pragma once

// The delayed calls ("perform after delay") of every target still waiting on a loop that
// were asked for with a delay of at most `seconds`: a test tells by them that what a step
// sends a moment after it has run, however late a busy machine runs it.

#include <cstddef>

namespace platform {

class RunLoop;

std::size_t pendingDelayedCallsWithin(const RunLoop& loop, double seconds);

}
