/*
 * A stopwatch that keeps the clock reading taken at construction or start() in m_t0 and reports
 * the difference from a fresh reading as ticks, whole milliseconds or seconds. Every reading turns
 * the clock's double seconds into rounded nanoseconds, and both unit conversions go through
 * elapsed() and the timebase ratio.
 */
#include "utilities/MachTimer.h"

#include "platform/foundation/Clock.h"

#include <cmath>
#include <limits>

MachTimer::MachTimer() : m_t0(now())
{
}

std::uint64_t MachTimer::now()
{
    double seconds = platform::Clock::current().now();
    // Zero, negative and NaN readings all give 0; a NaN fails the comparison, so it is caught here
    // too.
    if (!(seconds > 0))
        return 0;
    return std::uint64_t(std::llround(seconds * 1e9));
}

std::uint64_t MachTimer::elapsed() const
{
    std::uint64_t current = now();
    // A clock swapped for one with an earlier origin reads as no time elapsed.
    return current > m_t0 ? current - m_t0 : 0;
}

std::int32_t MachTimer::currentTimeMillis() const
{
    std::uint64_t nanoseconds = elapsed() * timebaseNumerator / timebaseDenominator;
    std::uint64_t milliseconds = nanoseconds / 1'000'000;
    constexpr auto limit = std::uint64_t(std::numeric_limits<std::int32_t>::max());
    // A span over about 24.8 days of milliseconds stops at the limit instead of wrapping negative.
    return std::int32_t(milliseconds < limit ? milliseconds : limit);
}

float MachTimer::elapsedSec() const
{
    std::uint64_t nanoseconds = elapsed() * timebaseNumerator / timebaseDenominator;
    return float(double(nanoseconds) / 1e9);
}

void MachTimer::start()
{
    m_t0 = now();
}
