/*
 * Tests platform::Thread in two forms: detached threads that run one body, and serving threads
 * that run posted calls on their own run loop until stopped. It also checks the handle's status
 * queries. Results cross threads through promises and futures, so each check waits for the thread
 * instead of sleeping. The early-stop test is the exception: it polls with a 10 s bound.
 */
#include "platform/foundation/Thread.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using platform::RunLoop;
using platform::Thread;

TEST(Thread, DetachedBodyRunsWithItsOwnLoopAndName)
{
    std::promise<std::string> name;
    std::promise<bool> ownLoop;
    std::promise<bool> main;
    // Each promise is set on the new thread and read here, so the checks see values taken on that
    // thread.
    auto thread = Thread::detach("avatar-anim", [&] {
        name.set_value(Thread::currentName());
        ownLoop.set_value(RunLoop::current() != RunLoop::main() && Thread::current() != nullptr);
        main.set_value(Thread::isMainThread());
    });
    EXPECT_EQ(name.get_future().get(), "avatar-anim");
    EXPECT_TRUE(ownLoop.get_future().get());
    EXPECT_FALSE(main.get_future().get());
    thread->waitUntilFinished();
    EXPECT_TRUE(thread->isFinished());
    EXPECT_TRUE(Thread::isMainThread());
    EXPECT_EQ(Thread::current(), nullptr);
    // performAndWait on a finished thread returns false without running the block.
    EXPECT_FALSE(thread->performAndWait([] { ADD_FAILURE() << "ran on a finished thread"; }));
}

TEST(Thread, ServingThreadRunsPostedCallsInOrderUntilStopped)
{
    auto network = Thread::startServing("network thread long name");
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        network->perform([&order, i] { order.push_back(i); });
    bool onThread = false;
    // The waiting call is posted after the five plain ones, so by the time it returns all five
    // have run in posting order.
    EXPECT_TRUE(network->performAndWait([&] { onThread = network->isCurrent(); }));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE(onThread);

    // Waiting from the thread itself runs at once instead of deadlocking.
    int nested = 0;
    EXPECT_TRUE(network->performAndWait([&] { network->performAndWait([&] { nested = 1; }); }));
    EXPECT_EQ(nested, 1);

    std::string name;
    network->performAndWait([&] { name = Thread::currentName(); });
    // The expectation shows the long name cut to its first 15 bytes.
    EXPECT_EQ(name, "network thread ");

    network->stop();
    network->waitUntilFinished();
    EXPECT_TRUE(network->isStopRequested());
}

// A stop that arrives before the serving loop starts still ends the thread: each one is
// finished within a bound instead of hanging the test.
TEST(Thread, StopBeforeTheLoopRunsIsNotLost)
{
    // Repeated 20 times because a stop racing the loop's start need not show up on every run.
    for (int i = 0; i < 20; ++i) {
        auto thread = Thread::startServing("early-stop");
        thread->stop();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!thread->isFinished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(thread->isFinished()) << "stop number " << i << " was lost";
        EXPECT_TRUE(thread->isStopRequested());
        thread->waitUntilFinished();
    }
}

TEST(Thread, HandleMayBeDroppedWhileTheThreadWorks)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<int> result;
    // Only a weak_ptr is kept, so the test holds no handle while the body runs, and the body
    // blocks on the shared future until it is released.
    std::weak_ptr<Thread> weak = Thread::detach("dropped", [released, &result] {
        released.wait();
        result.set_value(42);
    });
    release.set_value();
    EXPECT_EQ(result.get_future().get(), 42);
    // The running thread held its own Thread; let it wind down before the test ends.
    if (auto thread = weak.lock())
        thread->waitUntilFinished();
}
