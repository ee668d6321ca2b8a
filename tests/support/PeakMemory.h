#pragma once

// The process's peak resident memory (VmHWM), which a test can start counting afresh, to
// show how much one operation needed at its height.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace testsupport {

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer keeps shadow memory for every byte touched, several times its size.
inline constexpr std::uint64_t kSanitizerShadowFactor = 6;
#else
inline constexpr std::uint64_t kSanitizerShadowFactor = 1;
#endif

// The most a download bounded by `limit` may add to the peak, whatever the server sends:
// one buffer of the body, which the caller takes over, and a small constant for the rest
// of the load (the engine's buffers, a second piece in flight, the address sanitizer's
// bookkeeping), times the thread sanitizer's shadow where it runs. A bomb's inflated size
// never shows in it.
inline std::uint64_t boundedPeak(std::uint64_t limit)
{
    return (limit + (8 << 20)) * kSanitizerShadowFactor;
}

// How far `peak` rose over `start`. The kernel counts resident memory per thread and folds
// the counts in now and then, so a peak read just after a fresh start can lie a little under
// the size read at the start: that is no growth, not a wrapped-around huge one.
inline std::uint64_t growthOver(std::uint64_t start, std::uint64_t peak)
{
    return peak > start ? peak - start : 0;
}

// Starts a fresh peak at the present resident size; false where the kernel cannot.
inline bool resetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// Peak (or present, for "VmRSS") resident bytes from /proc/self/status.
inline std::optional<std::uint64_t> residentBytes(const std::string& field = "VmHWM")
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1)) * 1024; // kB
    }
    return std::nullopt;
}

}
