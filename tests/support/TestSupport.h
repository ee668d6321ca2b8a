#pragma once

// Small helpers shared by the tests of every folder.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace testsupport {

// Serves this thread's run loop until `done` holds, at most `realSeconds` of real time
// whatever the installed clock says; false when the time ran out. The default is generous:
// it only bounds a failing wait, and a loaded two-processor machine can take many seconds.
inline bool runUntil(const std::function<bool()>& done, double realSeconds = 30, const std::string& mode = platform::kDefaultRunLoopMode)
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

// Installs a virtual clock for the life of a test, so that `loop().advance(s)` moves
// time forward and fires what is due; the real clock returns afterwards.
class VirtualTime {
public:
    VirtualTime() : m_clock(std::make_shared<platform::VirtualClock>()) { platform::Clock::install(m_clock); }
    ~VirtualTime()
    {
        platform::RunLoop::main()->runOnce();
        platform::Clock::install(nullptr);
    }
    platform::RunLoop& loop() { return *platform::RunLoop::main(); }
    void advance(double seconds) { loop().advance(seconds); }
    double now() const { return m_clock->now(); }

private:
    std::shared_ptr<platform::VirtualClock> m_clock;
};

// The user's settings of a test run: the application's own translation service starts
// only in the tests that name it (detection would otherwise start it on every page load).
inline void writeTestUserSettings()
{
    if (std::FILE* settings = std::fopen((platform::Folders::configuration() + "/settings.conf").c_str(), "w")) {
        std::fputs("translate.host =\ntranslate.detect_host =\n", settings);
        std::fclose(settings);
    }
}
}
