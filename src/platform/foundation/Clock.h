#pragma once

// The process-wide clock every run loop, timer and millisecond timer reads. The real
// clock is monotonic; tests install a VirtualClock and move it forward through
// RunLoop::advance, so a 60-second time-out costs no real time.

#include <atomic>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale with an arbitrary origin.
    virtual double now() const = 0;
    virtual bool isVirtual() const { return false; }

    static Clock& current();
    // Installs a clock for the whole process (tests); nullptr restores the real one. The
    // timers and delayed calls of every run loop keep the time they had left to wait.
    static void install(std::shared_ptr<Clock> clock);
};

// The real clock starts far above any time a VirtualClock reaches (they start at 1000 and
// tests move them minutes at most), so a time read on one clock and compared on the other
// never looks due by chance, whatever the machine's uptime: read from the system's own
// monotonic clock, which starts near zero at boot, the real time of a machine up for less
// than a quarter of an hour lay below the virtual one.
class MonotonicClock final : public Clock {
public:
    static constexpr double kOrigin = 1e7;
    double now() const override;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 1000.0) : m_now(start) { }
    double now() const override { return m_now.load(); }
    bool isVirtual() const override { return true; }
    // Only RunLoop::advance should move it, so due work fires in time order.
    void set(double seconds) { m_now.store(seconds); }

private:
    std::atomic<double> m_now;
};

}
