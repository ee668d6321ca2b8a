/*
 * Exercises the run loop through its public calls: one-shot and repeating timers, delayed calls
 * keyed by target, name and argument, posts from other threads, batched posts, modes and nested
 * runs. Most tests install testsupport::VirtualTime, whose advance moves the clock and fires
 * whatever falls due, so the timing checks are exact instead of slept. The main loop is shared
 * across tests, so work one test leaves queued can still be there in the next. Two tests switch
 * between the virtual and the real clock and check that pending work keeps the wait it had left.
 */
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/PendingDelayedCalls.h"
#include "platform/foundation/Thread.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using platform::RunLoop;
using platform::Value;

// Four entries are queued out of order. Advancing 1 s fires the three that are due by 0.5 s,
// sorted by due time. At the shared due time of 0.2 s, the delayed call queued first fires before
// the timer queued after it.
TEST(RunLoop, AdvanceFiresDueWorkInTimeOrder)
{
    testsupport::VirtualTime time;
    auto loop = RunLoop::main();
    std::vector<std::string> fired;
    auto target = std::make_shared<int>(0);
    loop->addTimer(0.5, RunLoop::Repeats::No, [&] { fired.push_back("timer 0.5"); });
    loop->performAfter(0.2, target, "a", Value(), [&] { fired.push_back("call 0.2"); });
    loop->addTimer(0.2, RunLoop::Repeats::No, [&] { fired.push_back("timer 0.2"); });
    loop->performAfter(3.0, target, "late", Value(), [&] { fired.push_back("call 3"); });
    // Only delayed calls count as pending, each by the delay it was asked for.
    EXPECT_EQ(platform::pendingDelayedCallsWithin(*loop, 0.5), 1u);
    EXPECT_EQ(platform::pendingDelayedCallsWithin(*loop, 3.0), 2u);

    time.advance(1.0);
    EXPECT_EQ(fired, (std::vector<std::string> { "call 0.2", "timer 0.2", "timer 0.5" }));
    // After one second the 0.2 s call has run, so none is left within 0.5 s, while the 3 s call
    // still counts within 3.0.
    EXPECT_EQ(platform::pendingDelayedCallsWithin(*loop, 0.5), 0u);
    EXPECT_EQ(platform::pendingDelayedCallsWithin(*loop, 3.0), 1u);
    // 1.0 + 2.0 reaches the late call's due time of 3.0 exactly, so a call due at the advanced
    // time does fire.
    time.advance(2.0);
    EXPECT_EQ(fired.back(), "call 3");
    EXPECT_EQ(platform::pendingDelayedCallsWithin(*loop, 3.0), 0u);
}

// Work pending when the clock changes (left by an earlier test, say, or a shared object's
// next turn) keeps the time it had left: what was due runs on the next turn and the rest
// waits its time on the new clock, whenever the machine started.
TEST(RunLoop, PendingWorkKeepsTheTimeItHadLeftAcrossAChangeOfClock)
{
    auto loop = RunLoop::main();
    auto target = std::make_shared<int>(0);
    std::vector<std::string> fired;
    // Both entries are queued on the real clock before any virtual clock exists.
    loop->addTimer(0, RunLoop::Repeats::No, [&] { fired.push_back("real, due"); });
    loop->performAfter(30, target, "real", Value(), [&] { fired.push_back("real, in 30 s"); });
    {
        // From here the clock is virtual. The 0 s timer was already due, so the first turn runs
        // it.
        testsupport::VirtualTime time;
        loop->runOnce();
        ASSERT_EQ(fired, std::vector<std::string> { "real, due" });
        // 29 s alone does not fire the 30 s call, but 29 + 2 = 31 does, so the call carried its
        // remaining wait over intact.
        time.advance(29);
        ASSERT_EQ(fired.size(), 1u);
        time.advance(2);
        ASSERT_EQ(fired.size(), 2u);
        EXPECT_EQ(fired.back(), "real, in 30 s");

        // Queued about 32 virtual seconds in, with a 600 s delay. Only 1 more second passes before
        // the virtual clock goes away.
        loop->performAfter(600, target, "virtual", Value(), [&] { fired.push_back("virtual, in 600 s"); });
        time.advance(1);
    }
    // Back on the real clock, the virtual call still has most of its wait ahead.
    loop->runOnce();
    // A count of 2 shows the 600 s call did not fire when the real clock came back, and it still
    // counts as pending within 600 s.
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(platform::pendingDelayedCallsWithin(*loop, 600), 1u);
    // Cancelling through the target keeps the shared main loop from carrying this call into later
    // tests.
    loop->cancelPrevious(target.get());
}

// A thread serves its loop for longer than any test: a run that began under a virtual
// clock fires the thread's own timers by real time once the real clock is back.
TEST(RunLoop, AThreadsRunFollowsTheClockOfTheMoment)
{
    std::shared_ptr<platform::Thread> thread;
    {
        testsupport::VirtualTime time;
        // The thread starts while the virtual clock is installed. performAndWait returns only
        // after the empty block has run on that thread, so the thread is serving before the clock
        // is removed.
        thread = platform::Thread::startServing("clock change");
        ASSERT_TRUE(thread->performAndWait([] {}));
    }
    std::atomic<bool> fired { false };
    // The timer is added from the thread itself after the virtual clock is gone. 0.05 s of real
    // time is far below the 10 given to runUntil.
    thread->perform([&fired] { RunLoop::current()->addTimer(0.05, RunLoop::Repeats::No, [&fired] { fired = true; }); });
    EXPECT_TRUE(testsupport::runUntil([&] { return fired.load(); }, 10));
    thread->stop();
}

TEST(RunLoop, RepeatingTimerFiresOncePerIntervalUntilStopped)
{
    testsupport::VirtualTime time;
    int beats = 0;
    platform::Timer timer;
    // A 0.25 s interval over 1.0 s of virtual time fires at 0.25, 0.5, 0.75 and 1.0, which is four
    // beats.
    timer.start(0.25, RunLoop::Repeats::Yes, [&] { ++beats; });
    time.advance(1.0);
    EXPECT_EQ(beats, 4);
    timer.stop();
    time.advance(1.0);
    EXPECT_EQ(beats, 4);
}

TEST(RunLoop, CancelPreviousRemovesOnlyMatchingKey)
{
    testsupport::VirtualTime time;
    auto loop = RunLoop::main();
    auto target = std::make_shared<int>(0);
    auto other = std::make_shared<int>(0);
    std::vector<std::string> fired;
    loop->performAfter(1, target, "save", Value(1), [&] { fired.push_back("save 1"); });
    loop->performAfter(1, target, "save", Value(2), [&] { fired.push_back("save 2"); });
    loop->performAfter(1, target, "load", Value(1), [&] { fired.push_back("load 1"); });
    loop->performAfter(1, other, "save", Value(1), [&] { fired.push_back("other save 1"); });

    // The key is target, name and argument together, so only target/save/1 is removed.
    // target/save/2 differs by argument, target/load/1 by name and other/save/1 by target, so
    // those three still fire in the order they were queued.
    loop->cancelPrevious(target.get(), "save", Value(1));
    time.advance(2);
    EXPECT_EQ(fired, (std::vector<std::string> { "save 2", "load 1", "other save 1" }));
}

TEST(RunLoop, DelayedCallWithDeadTargetDoesNothing)
{
    testsupport::VirtualTime time;
    bool ran = false;
    auto target = std::make_shared<int>(0);
    RunLoop::main()->performAfter(1, target, "x", Value(), [&] { ran = true; });
    // This drops the only shared_ptr before the call falls due, so when time passes the due point
    // the call is skipped.
    target.reset();
    time.advance(2);
    EXPECT_FALSE(ran);
}

TEST(RunLoop, CallsPostedFromOtherThreadsRunOnTheLoop)
{
    auto loop = RunLoop::main();
    std::atomic<int> count { 0 };
    std::thread::id ranOn;
    std::thread worker([&] {
        // The worker makes 100 plain posts plus one performOnMain with Wait::Yes, which blocks the
        // worker until the main thread runs it. That is why the main thread must keep turning the
        // loop until the count reaches 101.
        for (int i = 0; i < 100; ++i)
            loop->post([&] {
                ++count;
                ranOn = std::this_thread::get_id();
            });
        RunLoop::performOnMain([&] { ++count; }, RunLoop::Wait::Yes);
    });
    while (count.load() < 101)
        loop->runMode(platform::kDefaultRunLoopMode, platform::Clock::current().now() + 0.1, true);
    worker.join();
    EXPECT_EQ(count.load(), 101);
    // The posted calls write ranOn, so it holds the main thread's id only if they ran on the
    // loop's thread and not on the worker.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunLoop, BatchedPostsWakeTheLoopOnceTheirCallbackReturns)
{
    auto loop = RunLoop::current();
    // The loop is drained first so that a wake-up left over from earlier work cannot make the
    // checks below pass.
    loop->runOnce();
    auto woken = [&] {
        // A zero-timeout poll on the wake descriptor reports whether a wake-up is pending without
        // blocking or reading it.
        pollfd wake { loop->wakeDescriptor(), POLLIN, 0 };
        return ::poll(&wake, 1, 0) == 1;
    };
    auto worker = platform::Thread::startServing("batching poster");
    std::vector<int> ran;
    // It starts true so the test fails unless the callback really observes no wake-up.
    bool wokenInCallback = true;
    bool wokenByPlainPost = false;
    worker->performAndWait([&] {
        loop->postBatched([&] { ran.push_back(1); });
        loop->postBatched([&] { ran.push_back(2); });
        wokenInCallback = woken();
    });
    // An empty round trip makes sure the worker's earlier callback has fully returned before the
    // wake-up is checked.
    worker->performAndWait([] {});
    EXPECT_FALSE(wokenInCallback) << "woken while the poster's callback still ran";
    EXPECT_TRUE(woken()) << "not woken after the callback returned";
    loop->runOnce();

    // A plain post pays a wake-up a batched one still owes: nothing waits on the batch.
    worker->performAndWait([&] {
        loop->postBatched([&] { ran.push_back(3); });
        loop->post([&] { ran.push_back(4); });
        wokenByPlainPost = woken();
    });
    EXPECT_TRUE(wokenByPlainPost);
    loop->runOnce();
    // Outside a callback a batched post wakes at once.
    std::thread([&] { loop->postBatched([&] { ran.push_back(5); }); }).join();
    EXPECT_TRUE(woken());
    loop->runOnce();
    EXPECT_EQ(ran, (std::vector<int> { 1, 2, 3, 4, 5 }));

    // A run nested in the callback pays what the callback owes before it waits.
    auto workerLoop = worker->runLoop();
    worker->perform([&] {
        loop->postBatched([&] { ran.push_back(6); });
        // The nested run on the worker's own loop may wait up to 30 s. The wake-up owed for post 6
        // has to be paid before that wait starts, or the main loop is never woken.
        workerLoop->runMode(platform::kDefaultRunLoopMode, platform::Clock::current().now() + 30);
    });
    const double start = platform::MonotonicClock().now();
    // This polls for up to 10 s of monotonic time, since the wake-up comes from the worker while
    // it sits in its nested run.
    while (!woken() && platform::MonotonicClock().now() - start < 10)
        std::this_thread::yield();
    EXPECT_TRUE(woken()) << "the nested run slept owing the wake-up";
    // Stopping the worker's loop ends its nested run, so the worker can then be stopped and
    // joined.
    workerLoop->stop();
    loop->runOnce();
    EXPECT_EQ(ran.back(), 6);
    worker->stop();
    worker->waitUntilFinished();
}

TEST(RunLoop, WaitingPerformOnMainFromMainRunsAtOnce)
{
    bool ran = false;
    // Called on the main thread with Wait::Yes, the block has run by the time performOnMain
    // returns; the call does not wait on itself.
    RunLoop::performOnMain([&] { ran = true; }, RunLoop::Wait::Yes);
    EXPECT_TRUE(ran);
}

TEST(RunLoop, NamedModeServesOnlyItsSourcesAndCommonOnes)
{
    testsupport::VirtualTime time;
    auto loop = RunLoop::main();
    std::vector<std::string> fired;
    // This timer is registered only for the default mode. The next one is given no mode list.
    loop->addTimer(0, RunLoop::Repeats::No, [&] { fired.push_back("default"); }, { platform::kDefaultRunLoopMode });
    loop->addTimer(0, RunLoop::Repeats::No, [&] { fired.push_back("common"); });
    // Making tracking a common mode is what lets the tracking-mode run serve the timer added
    // without a mode. The default-only timer waits for the plain runOnce.
    loop->addCommonMode(platform::kTrackingRunLoopMode);
    loop->runOnce(platform::kTrackingRunLoopMode);
    EXPECT_EQ(fired, (std::vector<std::string> { "common" }));
    loop->runOnce();
    EXPECT_EQ(fired.back(), "default");
}

TEST(RunLoop, StopEndsOnlyTheInnermostRun)
{
    auto loop = RunLoop::main();
    int innerRuns = 0;
    // The outer run's first call starts a nested run. The stop it posts ends only that nested run,
    // so innerRuns becomes 1, and the stop that follows ends the outer run().
    loop->post([&] {
        loop->post([&] { loop->stop(); });
        loop->runMode(platform::kDefaultRunLoopMode, platform::Clock::current().now() + 5);
        ++innerRuns;
        loop->stop();
    });
    loop->run();
    EXPECT_EQ(innerRuns, 1);
}
