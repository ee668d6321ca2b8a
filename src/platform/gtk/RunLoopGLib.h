#pragma once

// RunLoopGLib: lets GLib's default main context drive the main RunLoop, so that GTK, WebKit
// and the system's own timers, descriptors and posted calls share one thread and one wait.
// A GLib source polls the run loop's wake descriptor and its descriptor sources for the
// running mode and times out at the run loop's next timer; when any of them is ready it
// serves one turn (RunLoop::runOnce). Nothing polls busily.
//
// run() takes the place of RunLoop::run(): it iterates GLib until the run loop is told to
// stop(). Observers hear about every turn that ran something; the desktop windows ask for a
// frame then. While a Suspension lives (a web view waiting for its engine inside one of its own
// calls), GLib iterates without serving the run loop, so no system code re-enters.

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::gtk {

class RunLoopGLib {
public:
    explicit RunLoopGLib(std::shared_ptr<RunLoop> loop = RunLoop::main());
    ~RunLoopGLib();
    RunLoopGLib(const RunLoopGLib&) = delete;
    RunLoopGLib& operator=(const RunLoopGLib&) = delete;

    // The driver attached to the main context, if any.
    static RunLoopGLib* current();

    // Iterates GLib until the run loop's stop() (the loop counts as running its default mode).
    void run();
    // Iterates GLib until `done` answers true or `seconds` of real time have passed; answers
    // whether `done` came true. For waits that must stay bounded (tests, start-up).
    bool runUntil(const std::function<bool()>& done, double seconds);

    using ObserverId = std::uint64_t;
    ObserverId addTurnObserver(std::function<void()> observer);
    void removeTurnObserver(ObserverId id);
    // Tells the observers that the model may have changed outside a turn (input events).
    void notifyTurn();

    class Suspension {
    public:
        Suspension();
        ~Suspension();
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;
    };
    static bool isSuspended();
    // Suspensions begun so far: each one is a time the application waited on an engine.
    static std::uint64_t suspensionsBegun();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Iterates GLib (with the run loop suspended) until `done` answers true or `seconds` of real
// time have passed; answers whether `done` came true.
bool waitNested(const std::function<bool()>& done, double seconds);

}
