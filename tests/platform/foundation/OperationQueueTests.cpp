/*
 * Tests for OperationQueue and its operations: concurrency limits, suspension, priority order,
 * dependencies across queues, cancellation, asynchronous operations that end on another thread,
 * the main queue, and duplicate or throwing operations. Two helpers drive them. Gate holds
 * operations inside their work until the test opens it, counting how many started and the most
 * running at once. Journal records, under a mutex, the order in which blocks ran. Tests read the
 * journal only after waitUntilAllOperationsAreFinished, or while nothing can run yet.
 */
#include "platform/foundation/OperationQueue.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using platform::BlockOperation;
using platform::Operation;
using platform::OperationQueue;
using platform::QueuePriority;

namespace {

// Operations that start, then wait until the test opens the gate.
class Gate {
public:
    // Each call returns a closure that shares this gate's counters. The closure marks itself
    // started and running, raises the peak if needed, wakes waiters, and blocks until open().
    std::function<void()> work()
    {
        return [this] {
            std::unique_lock lock(m_mutex);
            ++m_started;
            ++m_running;
            // The peak is the highest number of closures inside the gate at once, so it measures
            // the concurrency the queue actually allowed.
            m_peak = std::max(m_peak, m_running);
            m_changed.notify_all();
            // Waiting releases the mutex, so other closures can enter and the test can call open.
            // Once the gate is open, every later closure passes straight through.
            m_changed.wait(lock, [&] { return m_open; });
            --m_running;
        };
    }
    // Blocks until at least count closures have entered. m_started never decreases, so waiting for
    // a number already reached returns at once.
    void waitForStarted(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started >= count; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    int peak()
    {
        std::lock_guard lock(m_mutex);
        return m_peak;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started { 0 };
    int m_running { 0 };
    int m_peak { 0 };
    bool m_open { false };
};

// Records the order in which operations ran.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> entries;
    // The entry is captured by value, so the caller's string may go before the closure runs.
    std::function<void()> add(std::string entry)
    {
        return [this, entry] {
            std::lock_guard lock(mutex);
            entries.push_back(entry);
        };
    }
};

}

TEST(OperationQueue, MaximumConcurrencyHoldsAndRaisingItStartsWaitingOperations)
{
    auto queue = OperationQueue::create();
    // With a limit of 2, two of the five operations enter the gate and the other three stay
    // queued.
    queue->setMaxConcurrentOperationCount(2);
    Gate gate;
    std::vector<std::shared_ptr<Operation>> operations;
    operations.reserve(5);
    for (int i = 0; i < 5; ++i)
        operations.push_back(queue->addOperationWithBlock(gate.work()));
    gate.waitForStarted(2);
    EXPECT_EQ(std::count_if(operations.begin(), operations.end(), [](auto& op) { return op->isExecuting(); }), 2);
    // operationCount includes waiting as well as executing operations, so all five are counted.
    EXPECT_EQ(queue->operationCount(), 5u);

    // Raising the limit starts a third waiting operation without any running one finishing, as the
    // next wait shows.
    queue->setMaxConcurrentOperationCount(3);
    gate.waitForStarted(3);
    gate.open();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(gate.started(), 5);
    // All five ran, yet no more than three were ever inside the gate together, so the raised limit
    // held for the last two as well.
    EXPECT_EQ(gate.peak(), 3);
    EXPECT_EQ(queue->operationCount(), 0u);
    for (auto& op : operations) {
        EXPECT_TRUE(op->isFinished());
        EXPECT_FALSE(op->isExecuting());
    }
}

// Workers left idle by earlier work (as an earlier test leaves them) are fewer than the
// operations asked for at once: each operation still gets a worker, none waits behind
// another that is running. Every operation waits for all the others to start.
TEST(OperationQueue, MoreOperationsThanIdleWorkersAllRunAtOnce)
{
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(16);
    // The same queue runs 3 and then 16 operations, so the second round meets workers left idle by
    // the first.
    for (int count : { 3, 16 }) {
        std::mutex mutex;
        std::condition_variable arrivedChanged;
        int arrived = 0;
        std::atomic<int> metAll { 0 };
        // Held back, then handed to the workers in one go.
        queue->setSuspended(true);
        for (int i = 0; i < count; ++i) {
            // Each block counts its arrival and then waits for the rest. It adds to metAll only if
            // all count blocks arrived within the timeout, so metAll equals count only when every
            // operation ran at the same time.
            queue->addOperationWithBlock([&, count] {
                std::unique_lock lock(mutex);
                ++arrived;
                arrivedChanged.notify_all();
                // Real time: a worker that never starts leaves the others waiting here.
                if (arrivedChanged.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == count; }))
                    ++metAll;
            });
        }
        queue->setSuspended(false);
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(metAll.load(), count) << count << " operations did not all run at once";
    }
}

TEST(OperationQueue, HigherPriorityStartsFirstThenOrderAdded)
{
    auto queue = OperationQueue::create();
    // With one slot, and suspension while adding, the start order is the queue's own choice rather
    // than the order in which operations were added.
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    Journal journal;
    struct Entry {
        const char* name;
        int priority;
    };
    const Entry entries[] = {
        { "normal-1", QueuePriority::Normal },
        { "low", QueuePriority::Low },
        { "very-high", QueuePriority::VeryHigh },
        { "head request", 10 },
        { "normal-2", QueuePriority::Normal },
        { "very-low", QueuePriority::VeryLow },
        { "high", QueuePriority::High },
    };
    for (const Entry& entry : entries) {
        auto op = BlockOperation::create(journal.add(entry.name));
        op->setQueuePriority(entry.priority);
        queue->addOperation(op);
    }
    // The journal is read without its mutex because a suspended queue has not started any block
    // that could append.
    EXPECT_TRUE(journal.entries.empty()) << "a suspended queue starts nothing";
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    // Operations start by priority, highest first, and the plain value 10 ranks above VeryHigh.
    // The two Normal operations keep the order they were added in.
    EXPECT_EQ(
        journal.entries, (std::vector<std::string> { "head request", "very-high", "high", "normal-1", "normal-2", "low", "very-low" }));
}

TEST(OperationQueue, DependenciesHoldBackOperationsAcrossQueues)
{
    auto queue = OperationQueue::create();
    auto other = OperationQueue::create();
    // Suspending the other queue keeps first from running, so only the dependency chain holds
    // second and third back.
    other->setSuspended(true);
    Journal journal;
    auto first = BlockOperation::create(journal.add("first"));
    auto second = BlockOperation::create(journal.add("second"));
    auto third = BlockOperation::create(journal.add("third"));
    third->addDependency(second);
    second->addDependency(first);
    // A self-dependency is dropped, leaving second as third's only dependency.
    third->addDependency(third); // ignored
    EXPECT_EQ(third->dependencies().size(), 1u);
    // second is not ready while its dependency, first, has not finished.
    EXPECT_FALSE(second->isReady());

    queue->addOperation(third);
    queue->addOperation(second);
    other->addOperation(first);
    // Only third and second belong to this queue; first sits on the other queue, yet both still
    // wait for it.
    EXPECT_EQ(queue->operationCount(), 2u);
    other->setSuspended(false);
    // Only this queue is waited on; third finishing implies second and first finished before it.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.entries, (std::vector<std::string> { "first", "second", "third" }));

    // A removed dependency no longer holds an operation back.
    auto blocked = BlockOperation::create(journal.add("was blocked"));
    auto never = BlockOperation::create([] {});
    blocked->addDependency(never);
    queue->addOperation(blocked);
    // The dependency is removed after the operation was queued. never is never run, so without the
    // removal this wait would not return.
    blocked->removeDependency(never);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.entries.back(), "was blocked");
}

TEST(OperationQueue, CancelAllFinishesPendingOperationsWithoutRunningThem)
{
    auto queue = OperationQueue::create();
    // One slot, so the three pending operations stay waiting behind runningOp.
    queue->setMaxConcurrentOperationCount(1);
    Gate gate;
    std::atomic<bool> sawCancel { false };
    auto runningOp = BlockOperation::create([] {});
    // Extra blocks join the one given to create. The gate block keeps runningOp executing while
    // the test cancels, and the last block records whether it saw the cancel.
    runningOp->addExecutionBlock(gate.work());
    runningOp->addExecutionBlock([&] { sawCancel = runningOp->isCancelled(); });
    queue->addOperation(runningOp);
    std::atomic<int> ranPending { 0 };
    std::atomic<int> completions { 0 };
    for (int i = 0; i < 3; ++i) {
        auto op = BlockOperation::create([&] { ++ranPending; });
        op->setCompletionBlock([&] { ++completions; });
        queue->addOperation(op);
    }
    gate.waitForStarted(1);
    // Cancelling while runningOp is inside the gate: it keeps running and sees the flag. The three
    // pending operations never run their blocks, but they still finish and run their completion
    // blocks.
    queue->cancelAllOperations();
    gate.open();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel) << "the running operation sees it was cancelled";
    EXPECT_EQ(ranPending, 0);
    EXPECT_EQ(completions, 3);
    // Released only after the wait, since a block reads runningOp through the reference it
    // captured.
    runningOp.reset();
}

namespace {

// Works like an HTTP request: start() hands the work to another thread and returns; the
// operation announces its end from there.
class AsyncOperation : public Operation {
public:
    // The gate is held by reference, so it must outlive the work posted to the thread.
    AsyncOperation(std::shared_ptr<platform::Thread> thread, Gate& gate) : m_thread(std::move(thread)), m_gate(gate) { }
    // Returning true tells the queue that start() comes back before the work ends. The slot then
    // stays taken until the operation marks itself finished.
    bool isConcurrent() const override { return true; }
    const std::shared_ptr<platform::Thread>& thread() const { return m_thread; }
    void start() override
    {
        setExecuting(true);
        // The closure holds a shared pointer to the operation, keeping it alive on the other
        // thread after the test and the queue drop theirs.
        m_thread->perform([self = shared_from_this(), this] {
            m_gate.work()();
            // Executing is cleared before finished is set, so the operation never shows both flags
            // at once.
            setExecuting(false);
            setFinished(true);
        });
    }

private:
    std::shared_ptr<platform::Thread> m_thread;
    Gate& m_gate;
};

// Has the queue run its start() on its own thread, as the HTTP client does.
class StartsOnItsThread final : public AsyncOperation {
public:
    using AsyncOperation::AsyncOperation;
    // The queue hands start() to this hook instead of calling it on a worker; this override posts
    // it to the operation's own thread.
    void performStartForQueue(std::function<void()> start) override { thread()->perform(std::move(start)); }
    void start() override
    {
        // Recorded before the work starts so the test can check that the hook put start() on the
        // network thread.
        startedOnItsThread = thread()->isCurrent();
        AsyncOperation::start();
    }
    std::atomic<bool> startedOnItsThread { false };
};
}

TEST(OperationQueue, AsynchronousOperationsHoldTheirSlotUntilTheyAnnounceTheEnd)
{
    auto network = platform::Thread::startServing("test network");
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(1);
    Gate gate;
    // Both start on the network thread, so the wait on it below also waits for the start's
    // closure (and the reference it holds) to go; a worker thread of the pool could keep it.
    auto first = std::make_shared<StartsOnItsThread>(network, gate);
    auto second = std::make_shared<StartsOnItsThread>(network, gate);
    std::weak_ptr<Operation> firstWeak = first;
    queue->addOperation(first);
    queue->addOperation(second);
    // With one slot, the second operation waits: the first has returned from start() but has not
    // announced its end.
    gate.waitForStarted(1);
    EXPECT_TRUE(first->isExecuting());
    EXPECT_FALSE(second->isExecuting()) << "started while the first still held the only slot";
    // Dropping the test's reference leaves the queue and the posted closure as the only holders;
    // firstWeak shows below that both let go.
    first.reset();
    gate.open();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(second->isFinished());
    EXPECT_TRUE(second->startedOnItsThread) << "an operation may name the thread its start() runs on";
    // Running and waiting on an empty task drains the tasks posted before it, including both start
    // closures.
    network->performAndWait([] {});
    EXPECT_TRUE(firstWeak.expired()) << "the queue let go of the finished operation";
    // The serving thread is stopped and joined before network goes out of scope.
    network->stop();
    network->waitUntilFinished();
}

TEST(OperationQueue, MainQueueRunsOnTheMainLoopOneAtATime)
{
    // The shared main queue runs its blocks on the main run loop, with a limit of one at a time.
    auto queue = OperationQueue::mainQueue();
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 1);
    Journal journal;
    std::atomic<bool> allOnMain { true };
    for (const char* name : { "a", "b", "c" }) {
        queue->addOperationWithBlock([&, name] {
            allOnMain = allOnMain && platform::RunLoop::isMainThread();
            journal.add(name)();
        });
    }
    // Read without the mutex since, as the message says, no block can run before the main loop
    // turns.
    EXPECT_TRUE(journal.entries.empty()) << "nothing runs until the main loop turns";
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.entries, (std::vector<std::string> { "a", "b", "c" }));
    // All three blocks ran in the order added, and each ran on the main thread.
    EXPECT_TRUE(allOnMain);
}

TEST(OperationQueue, RefusesTheSameOperationTwiceAndSurvivesAThrowingOne)
{
    std::vector<std::string> logs;
    // Log lines are collected into logs until the sink is cleared below.
    platform::setLogSink([&](std::string_view line) { logs.emplace_back(line); });
    auto queue = OperationQueue::create();
    auto op = BlockOperation::create([] { throw std::runtime_error("boom"); });
    op->setName("thrower");
    queue->setSuspended(true);
    queue->addOperation(op);
    // The second add of the same operation is refused, so the count stays at 1.
    queue->addOperation(op);
    EXPECT_EQ(queue->operationCount(), 1u);
    queue->setSuspended(false);
    // An operation whose block throws still ends up finished, so this wait returns.
    op->waitUntilFinished();
    queue->waitUntilAllOperationsAreFinished();
    // The sink is cleared before logs goes out of scope, because the sink refers to logs.
    platform::setLogSink({});
    EXPECT_TRUE(op->isFinished());
    ASSERT_EQ(logs.size(), 2u);
    // Of the two logged lines, the second names the operation by the name given with setName.
    EXPECT_NE(logs[1].find("thrower"), std::string::npos);
}
