#pragma once

// RunLoop: the event loop of one thread. It fires timers and delayed calls, runs calls
// posted from other threads and watches file descriptors. Every source belongs to one or
// more modes; running a mode serves only the sources of that mode ("common" sources are
// served in the default mode and in every mode marked common). Runs nest.
//
// Time comes from platform::Clock. Under a VirtualClock nothing fires by waiting; tests
// call advance(seconds), which fires everything due in time order.
//
// Delayed calls are keyed by (target, selector name, argument) so that a later
// cancelPrevious with the same key removes them, as the system's "perform after delay"
// and "cancel previous perform requests" do. Targets are held weakly: a call whose target
// is gone does nothing.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kDefaultRunLoopMode = "kCFRunLoopDefaultMode";
inline constexpr const char* kCommonRunLoopModes = "kCFRunLoopCommonModes";
inline constexpr const char* kTrackingRunLoopMode = "UITrackingRunLoopMode";

class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    using SourceId = std::uint64_t;
    enum class Repeats { No, Yes };
    enum class Wait { No, Yes };
    enum FdEvents : unsigned { Readable = 1, Writable = 2 };

    ~RunLoop();

    // The calling thread's loop, made on first use.
    static std::shared_ptr<RunLoop> current();
    // The main thread's loop: the loop of the first thread that asked for it or called
    // makeCurrentThreadMain().
    static std::shared_ptr<RunLoop> main();
    static void makeCurrentThreadMain();
    static bool isMainThread();

    // Timers fire after `interval` seconds, and then every `interval` seconds when they
    // repeat. Prefer platform::Timer, which cancels itself when its owner goes away.
    SourceId addTimer(double interval, Repeats, std::function<void()> fire, std::vector<std::string> modes = { kCommonRunLoopModes });
    void removeTimer(SourceId);
    bool hasTimer(SourceId) const;
    // Seconds until the timer fires next, or a negative number when it is gone.
    double timeUntilFire(SourceId) const;

    // "perform after delay": runs `call` after `delay` seconds unless the target is gone or
    // the key was cancelled. The argument takes part in the key and is matched by equality.
    void performAfter(double delay, std::weak_ptr<const void> target, std::string selector, Value argument, std::function<void()> call);
    // Cancels the delayed calls with exactly this key.
    void cancelPrevious(const void* target, std::string_view selector, const Value& argument);
    // Cancels every delayed call of the target.
    void cancelPrevious(const void* target);
    std::size_t pendingDelayedCalls(const void* target) const;

    // Thread-safe: queue a call for this loop, served in every mode.
    void post(std::function<void()> call);
    // post() for a call nobody waits for. Made from inside a callback of the calling
    // thread's own loop, it wakes this loop only once that callback has returned (or a run
    // nested in it waits), once for all such calls of the callback: a thread reporting
    // several things at a time (and still holding its locks) wakes the other thread once,
    // after letting go. The call is queued at once, in order with every other post, and
    // any plain post to this loop wakes it. Never wait in the same callback for a call
    // posted so.
    void postBatched(std::function<void()> call);
    // "perform on the main thread": waiting from the main thread runs at once.
    static void performOnMain(std::function<void()> call, Wait wait = Wait::No);

    // Watches a descriptor; the callback gets the events that are ready (level-triggered).
    SourceId addFdSource(
        int fd, unsigned events, std::function<void(unsigned)> ready, std::vector<std::string> modes = { kCommonRunLoopModes });
    void updateFdSource(SourceId, unsigned events);
    void removeFdSource(SourceId);

    // Modes other than the default that also serve "common" sources.
    void addCommonMode(const std::string& mode);

    // Runs the mode until `deadlineSeconds` on the clock (or for ever when infinite), or
    // until stop(). Returns early when the mode has no sources at all.
    enum class RunResult { Finished, Stopped, TimedOut, HandledSource };
    RunResult runMode(const std::string& mode, double deadlineSeconds, bool returnAfterSourceHandled = false);
    // Runs the default mode until stop().
    void run();
    // Ends the innermost run.
    void stop();
    // Serves what is due now without waiting; returns whether anything ran.
    bool runOnce(const std::string& mode = kDefaultRunLoopMode);
    std::string currentMode() const;

    // Virtual clock only: moves the clock forward by `seconds`, firing every timer and
    // delayed call due on the way in time order and running posted calls between them.
    void advance(double seconds);

    // For an outside event loop (the desktop backend): the descriptor that becomes
    // readable whenever the loop has work posted, and seconds until the next timer.
    int wakeDescriptor() const;
    double secondsUntilNextTimer(const std::string& mode = kDefaultRunLoopMode) const;
    // The descriptors the mode's sources wait on now, with the events each waits for (the
    // wake descriptor is not among them). An outside loop polls these and the wake
    // descriptor, then calls runOnce, which serves what is ready.
    struct PollDescriptor {
        int fd { -1 };
        unsigned events { 0 };
    };
    std::vector<PollDescriptor> pollDescriptors(const std::string& mode = kDefaultRunLoopMode) const;
    // While an outside loop drives this one, the mode counts as running: currentMode()
    // answers it and a stop() aimed at it is kept until takeStopRequest() collects it.
    void enterExternalRun(const std::string& mode = kDefaultRunLoopMode);
    void leaveExternalRun();
    bool takeStopRequest();

    struct Impl;

private:
    RunLoop();
    std::unique_ptr<Impl> m_impl;
};

// A timer owned by its user: stop() or destruction removes it from its loop.
class Timer {
public:
    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(double interval, RunLoop::Repeats repeats, std::function<void()> fire, std::shared_ptr<RunLoop> loop = RunLoop::current());
    void stop();
    bool isActive() const;

private:
    std::weak_ptr<RunLoop> m_loop;
    RunLoop::SourceId m_id { 0 };
};

}
