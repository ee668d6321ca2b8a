#include "platform/gtk/RunLoopGLib.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using platform::RunLoop;
using platform::gtk::RunLoopGLib;

namespace {

struct Pipe {
    int fds[2] { -1, -1 };
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

}

// GLib alone drives the loop here: timers, descriptors and calls posted from another
// thread are all served by GLib iterations, without RunLoop::run.
TEST(RunLoopGLib, ServesTimersDescriptorsAndPostedCalls)
{
    RunLoopGLib driver;
    auto loop = RunLoop::main();
    int turnsObserved = 0;
    driver.addTurnObserver([&] { ++turnsObserved; });

    bool timerFired = false;
    platform::Timer timer;
    timer.start(
        0.05, RunLoop::Repeats::No, [&] { timerFired = true; }, loop);

    Pipe pipe;
    std::string received;
    auto source = loop->addFdSource(pipe.fds[0], RunLoop::Readable, [&](unsigned events) {
        EXPECT_TRUE(events & RunLoop::Readable);
        char byte;
        if (::read(pipe.fds[0], &byte, 1) == 1)
            received += byte;
    });
    ASSERT_EQ(::write(pipe.fds[1], "x", 1), 1);

    bool posted = false;
    std::thread poster([&] { loop->post([&] { posted = true; }); });
    poster.join();

    EXPECT_TRUE(driver.runUntil([&] { return timerFired && received == "x" && posted; }, 10));
    EXPECT_GT(turnsObserved, 0);
    loop->removeFdSource(source);

    // While suspended (a nested wait inside one of our own calls) nothing of the run loop
    // runs, and it runs again afterwards.
    bool later = false;
    loop->post([&] { later = true; });
    EXPECT_FALSE(platform::gtk::waitNested([&] { return later; }, 0.2));
    EXPECT_TRUE(driver.runUntil([&] { return later; }, 10));
}

TEST(RunLoopGLib, RunEndsWhenTheRunLoopIsStopped)
{
    RunLoopGLib driver;
    auto loop = RunLoop::main();
    std::string seenMode;
    platform::Timer stopper;
    stopper.start(
        0.02, RunLoop::Repeats::No,
        [&] {
            seenMode = loop->currentMode();
            loop->stop();
        },
        loop);
    driver.run();
    EXPECT_EQ(seenMode, platform::kDefaultRunLoopMode);
    EXPECT_EQ(loop->currentMode(), "");
}
