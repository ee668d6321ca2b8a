/*
 * Runs operations on a shared pool of detached worker threads, or on the main run loop for the
 * main queue. An OperationQueue keeps each operation in a pending list and, once started, in a
 * running list, and puts a state observer on it. An "isReady" or "isCancelled" change calls
 * schedule(), which moves the highest-priority ready operation to running while suspension and the
 * concurrency limit allow it; an "isFinished" change calls retire(). An Operation announces each
 * change through didChangeValueForKey, which runs the completion block once, then the observers,
 * then tells dependents to recheck readiness.
 */
#include "platform/foundation/OperationQueue.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <thread>

namespace platform {

namespace {

// Worker threads shared by every queue. A thread is added whenever work arrives and none
// is idle; an idle thread ends after a while without work.
class WorkerPool {
public:
    static WorkerPool& shared()
    {
        // Never destroyed: idle workers may still wait on it while the process exits.
        static WorkerPool* pool = new WorkerPool();
        return *pool;
    }

    void submit(std::function<void()> work)
    {
        std::unique_lock lock(m_mutex);
        m_work.push_back(std::move(work));
        // Each waiting job needs an idle worker of its own: one woken for an earlier job
        // still counts as idle until it takes that job.
        if (static_cast<std::size_t>(m_idle) >= m_work.size()) {
            // Example: with two idle workers and a second job just queued, 2 >= 2, so one worker
            // is woken; a third job gives 2 < 3 and starts a new thread.
            m_available.notify_one();
            return;
        }
        // The thread is counted before it exists and uncounted below if it cannot start; the lock
        // is dropped so that thread creation does not hold up submitters or workers.
        ++m_threads;
        lock.unlock();
        try {
            // Detached: the pool keeps no handle, and each worker ends itself after 30 idle
            // seconds.
            std::thread([this] { serve(); }).detach();
        } catch (const std::system_error& error) {
            log(std::string("Operation queue: no worker thread could start: ") + error.what());
            std::lock_guard again(m_mutex);
            --m_threads;
            // The queued work waits for the next worker that starts.
        }
    }

private:
    void serve()
    {
        ::pthread_setname_np(::pthread_self(), "operation-queue");
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Idle covers only the wait; a worker running a job is not counted, so submit() starts
            // another thread for new work.
            ++m_idle;
            // Real time on purpose: this only decides how long an idle thread lingers.
            bool woke = m_available.wait_for(lock, std::chrono::seconds(30), [&] { return !m_work.empty(); });
            --m_idle;
            // False only after the timeout with nothing queued, so this thread leaves the pool.
            if (!woke) {
                --m_threads;
                return;
            }
            auto work = std::move(m_work.front());
            m_work.pop_front();
            // The job runs without the pool lock, so other workers can take jobs and submit() can
            // queue more in the meantime.
            lock.unlock();
            work();
            // Destroying the job here, still outside the lock, lets destructors of captured
            // objects call submit() without deadlocking on the pool mutex.
            work = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_available;
    std::deque<std::function<void()>> m_work;
    int m_idle { 0 };
    int m_threads { 0 };
};

}

// --- Operation ------------------------------------------------------------------------

Operation::~Operation() = default;

// Runs main() on the calling thread. A finished operation is left alone; a cancelled one is marked
// finished without running main(). Exceptions from main() are logged and swallowed, so the
// operation still reaches finished, which retires it from its queue and releases waiters.
void Operation::start()
{
    if (isFinished())
        return;
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    setExecuting(true);
    try {
        main();
    } catch (const std::exception& error) {
        log("Operation \"" + m_name + "\" ended by an exception: " + error.what());
    } catch (...) {
        log("Operation \"" + m_name + "\" ended by an exception");
    }
    // Executing is cleared before finished is set, so observers of isFinished see an operation
    // that is no longer executing.
    setExecuting(false);
    setFinished(true);
}

void Operation::performStartForQueue(std::function<void()> start)
{
    // Hands the queue's start closure to the shared worker pool; dispatch() uses this for every
    // queue except the main one.
    WorkerPool::shared().submit(std::move(start));
}

bool Operation::isReady() const
{
    // A cancelled operation counts as ready whatever its dependencies, so a queue can start it and
    // start() finishes it at once.
    if (isCancelled())
        return true;
    // The dependencies are copied out so that isFinished() is asked of each one without holding
    // this operation's lock.
    std::vector<std::shared_ptr<Operation>> dependencies;
    {
        std::lock_guard lock(m_mutex);
        dependencies = m_dependencies;
    }
    for (const auto& dependency : dependencies) {
        if (!dependency->isFinished())
            return false;
    }
    return true;
}

void Operation::cancel()
{
    // The exchange makes a repeated cancel() do nothing, so each key is announced at most once.
    if (m_cancelled.exchange(true))
        return;
    didChangeValueForKey("isCancelled");
    // Announcing isReady lets a queue start the cancelled operation even though its dependencies
    // may still be unfinished.
    didChangeValueForKey("isReady");
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation)
{
    // Null and self-dependencies are ignored, and so are duplicates below.
    if (!operation || operation.get() == this)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_dependencies.begin(), m_dependencies.end(), operation) != m_dependencies.end())
            return;
        m_dependencies.push_back(operation);
    }
    {
        // The two operations' locks are taken one after the other, never together, so adding
        // dependencies in both directions at once cannot deadlock on them.
        std::lock_guard lock(operation->m_mutex);
        // The dependency holds its dependent only weakly, so it can announce isReady to its
        // dependents when it finishes without owning them.
        operation->m_dependents.push_back(weak_from_this());
    }
    didChangeValueForKey("isReady");
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find(m_dependencies.begin(), m_dependencies.end(), operation);
        if (it == m_dependencies.end())
            return;
        m_dependencies.erase(it);
    }
    {
        std::lock_guard lock(operation->m_mutex);
        auto& dependents = operation->m_dependents;
        // Also prunes any dependent that has already been destroyed.
        dependents.erase(std::remove_if(dependents.begin(), dependents.end(),
                             [&](const std::weak_ptr<Operation>& weak) {
                                 auto locked = weak.lock();
                                 return !locked || locked.get() == this;
                             }),
            dependents.end());
    }
    didChangeValueForKey("isReady");
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const
{
    std::lock_guard lock(m_mutex);
    return m_dependencies;
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard lock(m_mutex);
    m_completionBlock = std::move(block);
}

void Operation::waitUntilFinished()
{
    std::unique_lock lock(m_mutex);
    // Waits for the completion step to have run, not merely for isFinished; for an operation that
    // never finishes, this blocks forever.
    m_finishedCondition.wait(lock, [&] { return m_completionRan; });
}

std::uint64_t Operation::addStateObserver(StateObserver observer)
{
    std::lock_guard lock(m_mutex);
    std::uint64_t id = m_nextObserverId++;
    // Observers are held by shared_ptr so that didChangeValueForKey can call them from a snapshot
    // taken under the lock and recognise each one by identity.
    m_observers.emplace_back(id, std::make_shared<StateObserver>(std::move(observer)));
    return id;
}

void Operation::removeStateObserver(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const auto& entry) { return entry.first == id; });
}

void Operation::setExecuting(bool executing)
{
    // Only a real change is announced; setting the same state twice stays silent.
    if (m_executing.exchange(executing) != executing)
        didChangeValueForKey("isExecuting");
}

void Operation::setFinished(bool finished)
{
    if (m_finished.exchange(finished) != finished)
        didChangeValueForKey("isFinished");
}

void Operation::didChangeValueForKey(std::string_view key)
{
    // Keep the operation alive while its observers (a queue letting go of it) run.
    auto self = weak_from_this().lock();
    // The completion block runs before the state observers, so a queue's retire() comes after it;
    // finishedAnnounced() keeps the block from running twice.
    if (key == "isFinished" && isFinished())
        finishedAnnounced();

    // Observers are copied out and called without the lock, so an observer may add or remove
    // observers, or change state again, without deadlocking.
    std::vector<std::shared_ptr<StateObserver>> observers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_observers)
            observers.push_back(entry.second);
    }
    for (const auto& observer : observers) {
        // An observer removed by an earlier one in this round is skipped.
        bool stillThere;
        {
            std::lock_guard lock(m_mutex);
            stillThere = std::any_of(m_observers.begin(), m_observers.end(), [&](const auto& entry) { return entry.second == observer; });
        }
        if (stillThere)
            (*observer)(*this, key);
    }

    // Only after a real finish: each live dependent is told to recheck readiness, and its queue
    // then reschedules through its own observer.
    if (key == "isFinished" && isFinished()) {
        std::vector<std::weak_ptr<Operation>> dependents;
        {
            std::lock_guard lock(m_mutex);
            dependents = m_dependents;
        }
        for (const auto& weak : dependents) {
            if (auto dependent = weak.lock())
                dependent->didChangeValueForKey("isReady");
        }
    }
}

// Runs the completion block at most once, then releases waitUntilFinished() callers. The block is
// moved out under the lock and called without it. m_completionRan is set only after the block
// returns, so waiters wake after completion; a block that throws is logged and still counts as
// having run.
void Operation::finishedAnnounced()
{
    std::function<void()> completion;
    {
        std::lock_guard lock(m_mutex);
        if (m_completionRan)
            return;
        completion = std::move(m_completionBlock);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly,
        // and a second caller finds no block to run.
        m_completionBlock = nullptr;
    }
    if (completion) {
        try {
            completion();
        } catch (...) {
            log("Operation \"" + m_name + "\": its completion block threw");
        }
    }
    std::lock_guard lock(m_mutex);
    m_completionRan = true;
    m_finishedCondition.notify_all();
}

// --- BlockOperation -----------------------------------------------------------------

std::shared_ptr<BlockOperation> BlockOperation::create(std::function<void()> block)
{
    auto operation = std::make_shared<BlockOperation>();
    operation->addExecutionBlock(std::move(block));
    return operation;
}

void BlockOperation::addExecutionBlock(std::function<void()> block)
{
    std::lock_guard lock(m_blocksMutex);
    // Empty functions are dropped, so main() never calls one.
    if (block)
        m_blocks.push_back(std::move(block));
}

void BlockOperation::main()
{
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lock(m_blocksMutex);
        // The blocks are copied so that a block can add another without deadlocking; blocks added
        // while main() runs are not run in this pass.
        blocks = m_blocks;
    }
    for (auto& block : blocks)
        block();
}

// --- OperationQueue -----------------------------------------------------------------

struct OperationQueue::Member {
    // One queued operation plus the id of the state observer the queue put on it; that observer is
    // removed whenever the member leaves the queue.
    std::shared_ptr<Operation> operation;
    std::uint64_t observerId { 0 };
};

OperationQueue::OperationQueue() : OperationQueue(false)
{
}

OperationQueue::OperationQueue(bool isMain) : m_isMain(isMain)
{
    if (isMain) {
        // The main queue runs one operation at a time, on the main run loop.
        m_maxConcurrent = 1;
        m_name = "main queue";
    }
}

OperationQueue::~OperationQueue()
{
    // Operations still pending are dropped; running ones go on and keep themselves alive.
    for (auto* list : { &m_pending, &m_running }) {
        for (const auto& member : *list) {
            // Removing the observers stops a still-running operation from calling back into this
            // queue; those observers also hold the queue only weakly.
            member->operation->removeStateObserver(member->observerId);
            // Cleared so the operation can be added to another queue.
            member->operation->m_enqueued = false;
        }
    }
}

std::shared_ptr<OperationQueue> OperationQueue::create()
{
    return std::make_shared<OperationQueue>();
}

std::shared_ptr<OperationQueue> OperationQueue::mainQueue()
{
    static std::shared_ptr<OperationQueue> queue(new OperationQueue(true));
    return queue;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    // The exchange claims the operation in one step, so two queues adding it at the same time
    // cannot both accept it.
    if (operation->m_enqueued.exchange(true) || operation->isExecuting() || operation->isFinished()) {
        log("Operation queue: refused an operation that is already queued, running or finished");
        return;
    }
    auto member = std::make_shared<Member>();
    member->operation = operation;
    // The observer holds the queue weakly, so an operation that outlives its queue does not keep
    // the queue alive, and its later announcements are ignored.
    std::weak_ptr<OperationQueue> weakQueue = weak_from_this();
    member->observerId = operation->addStateObserver([weakQueue](Operation& changed, std::string_view key) {
        auto queue = weakQueue.lock();
        if (!queue)
            return;
        // An isFinished announcement arrives on whatever thread finishes the operation, which for
        // an asynchronous operation may be after start() has returned.
        if (key == "isFinished" && changed.isFinished())
            queue->retire(changed);
        else if (key == "isReady" || key == "isCancelled")
            queue->schedule();
    });
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(member));
    }
    // Scheduled after the lock is released, because schedule() takes the lock itself.
    schedule();
}

std::shared_ptr<Operation> OperationQueue::addOperationWithBlock(std::function<void()> block)
{
    auto operation = BlockOperation::create(std::move(block));
    addOperation(operation);
    return operation;
}

// Starts pending operations until suspension, the limit or a lack of ready candidates stops it; a
// negative m_maxConcurrent imposes no limit here. Each round picks the first ready operation of
// highest queuePriority (the strict > keeps the earlier of two equals), so priorities 0, 4, 4
// start the second. Suspension and the limit are checked again under the lock, because another
// thread may have filled a slot or taken the choice while readiness was being asked.
void OperationQueue::schedule()
{
    for (;;) {
        std::vector<std::shared_ptr<Member>> candidates;
        {
            std::lock_guard lock(m_mutex);
            if (m_suspended)
                return;
            if (m_maxConcurrent >= 0 && m_running.size() >= static_cast<std::size_t>(m_maxConcurrent))
                return;
            candidates = m_pending;
        }
        // Readiness is asked outside our lock: an operation may take its own locks there.
        std::shared_ptr<Member> best;
        for (const auto& candidate : candidates) {
            if (!candidate->operation->isReady())
                continue;
            if (!best || candidate->operation->queuePriority() > best->operation->queuePriority())
                best = candidate;
        }
        // With no ready candidate, the queue waits for an isReady or isCancelled announcement to
        // call schedule() again.
        if (!best)
            return;
        {
            std::lock_guard lock(m_mutex);
            if (m_suspended)
                return;
            if (m_maxConcurrent >= 0 && m_running.size() >= static_cast<std::size_t>(m_maxConcurrent))
                return;
            auto it = std::find(m_pending.begin(), m_pending.end(), best);
            if (it == m_pending.end())
                continue; // Another thread took it meanwhile.
            m_pending.erase(it);
            m_running.push_back(best);
        }
        // Dispatched after the lock is released; the loop then tries to fill the next free slot.
        dispatch(best->operation);
    }
}

void OperationQueue::dispatch(const std::shared_ptr<Operation>& operation)
{
    // The closure holds the operation strongly and the queue weakly, so a queued start keeps the
    // operation alive but not the queue.
    auto run = [operation, weakQueue = weak_from_this()] {
        operation->start();
        // A plain operation is finished here; an asynchronous one announces it later.
        if (operation->isFinished()) {
            // retire() may already have run through the isFinished observer; finding no member, it
            // then returns at once.
            if (auto queue = weakQueue.lock())
                queue->retire(*operation);
        }
    };
    if (m_isMain)
        RunLoop::main()->post(std::move(run));
    else
        operation->performStartForQueue(std::move(run));
}

void OperationQueue::retire(Operation& operation)
{
    std::shared_ptr<Member> member;
    {
        std::lock_guard lock(m_mutex);
        // Pending is searched too, because an operation can finish while still pending, for
        // instance when start() is called on it directly.
        for (auto* list : { &m_running, &m_pending }) {
            auto it = std::find_if(list->begin(), list->end(), [&](const auto& m) { return m->operation.get() == &operation; });
            if (it != list->end()) {
                member = *it;
                list->erase(it);
                break;
            }
        }
    }
    if (!member)
        return;
    // Removed outside the queue lock, since removeStateObserver() takes the operation's own lock.
    operation.removeStateObserver(member->observerId);
    {
        std::lock_guard lock(m_mutex);
        // Wakes waitUntilAllOperationsAreFinished() once the last member has left.
        if (m_pending.empty() && m_running.empty())
            m_drained.notify_all();
    }
    schedule();
    // `member` goes last: it may hold the final reference to the operation.
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard lock(m_mutex);
    // Running operations are listed before pending ones.
    std::vector<std::shared_ptr<Member>> all = m_running;
    all.insert(all.end(), m_pending.begin(), m_pending.end());
    std::vector<std::shared_ptr<Operation>> result;
    result.reserve(all.size());
    for (const auto& member : all)
        result.push_back(member->operation);
    return result;
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size() + m_running.size();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard lock(m_mutex);
        // A negative count falls back to kDefaultMaxConcurrentOperationCount; a raised limit
        // starts waiting operations at once through schedule().
        m_maxConcurrent = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
    }
    schedule();
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

void OperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard lock(m_mutex);
        // Suspending only stops new starts; running operations carry on.
        m_suspended = suspended;
    }
    if (!suspended)
        schedule();
}

void OperationQueue::cancelAllOperations()
{
    // Cancels from a snapshot, so each cancel(), which may lead to schedule() through the
    // observers, runs without the queue lock.
    for (const auto& operation : operations())
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    // Blocking on m_drained here would stall the main thread, and the main queue's work only runs
    // when that thread serves the main run loop.
    if (m_isMain && RunLoop::isMainThread()) {
        // Serve the main loop in short slices until the queue drains.
        while (operationCount() > 0)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.01, true);
        return;
    }
    std::unique_lock lock(m_mutex);
    // Waits until both lists are empty; retire() notifies when the last member leaves.
    m_drained.wait(lock, [&] { return m_pending.empty() && m_running.empty(); });
}

}
