#pragma once

// MachTimer: a stopwatch over the process clock (platform::Clock, so tests drive it with
// a virtual clock). Readings are kept as 64-bit nanosecond counts; milliseconds are cut,
// never rounded, and stop at the largest 32-bit value instead of wrapping.

#include <cstdint>

class MachTimer {
public:
    // Starts the timer at the current clock reading.
    MachTimer();

    // Milliseconds since the start, the fraction cut off; saturates at INT32_MAX.
    std::int32_t currentTimeMillis() const;
    // Seconds since the start.
    float elapsedSec() const;
    // Clock ticks (nanoseconds) since the start.
    std::uint64_t elapsed() const;
    // Restarts the timer at the current clock reading.
    void start();

    // The clock's tick length as a ratio to nanoseconds (numerator / denominator).
    static constexpr std::uint32_t timebaseNumerator = 1;
    static constexpr std::uint32_t timebaseDenominator = 1;

private:
    static std::uint64_t now();

    std::uint64_t m_t0 { 0 };
};
