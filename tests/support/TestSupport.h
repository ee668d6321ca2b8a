#pragma once

// Small helpers shared by the tests of every folder.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"

#include <cstdio>
#include <memory>

namespace testsupport {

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
