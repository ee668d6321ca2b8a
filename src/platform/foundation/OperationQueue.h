#pragma once

// Operations and operation queues.
//
// An Operation is one unit of work with the states ready, executing, finished and
// cancelled. The plain kind does its work in main(): start() marks it executing, runs
// main() and marks it finished, or finishes at once without main() when it was cancelled.
// An asynchronous kind (isConcurrent() true, like an HTTP request) overrides start() to
// begin work elsewhere and later announces its end with setFinished(true), or, when it
// keeps its own flags, by calling didChangeValueForKey("isFinished").
//
// An OperationQueue holds operations until they are ready (every dependency finished) and
// starts them on worker threads, at most maxConcurrentOperationCount at once, higher
// queue priority first and otherwise in the order added (an operation may name another
// thread for its start(), see performStartForQueue). It lets go of an operation when
// the operation announces it finished. The main queue starts its operations one at a time
// on the main run loop.
//
// State changes are announced to observers on the thread that made them, with the key
// ("isExecuting", "isFinished", "isCancelled", "isReady").

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The named queue priorities; any integer is accepted and compared as a number.
struct QueuePriority {
    static constexpr int VeryLow = -8;
    static constexpr int Low = -4;
    static constexpr int Normal = 0;
    static constexpr int High = 4;
    static constexpr int VeryHigh = 8;
};

class Operation : public std::enable_shared_from_this<Operation> {
public:
    Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    virtual ~Operation();

    // Begins the operation. The default runs main() on the calling thread (see above).
    virtual void start();
    virtual void main() { }
    virtual bool isConcurrent() const { return false; }
    // Where a queue (not the main queue) has `start` (its call of start()) run: by default
    // on one of the queues' worker threads. An asynchronous operation whose work lives on
    // a thread of its own may run it there, sparing the hop through a worker.
    virtual void performStartForQueue(std::function<void()> start);

    virtual bool isExecuting() const { return m_executing; }
    virtual bool isFinished() const { return m_finished; }
    virtual bool isCancelled() const { return m_cancelled; }
    // Every dependency finished; a cancelled operation is ready at once so that its queue
    // can start it and let it finish.
    virtual bool isReady() const;
    // Marks the operation cancelled; the work itself checks isCancelled() and stops.
    virtual void cancel();

    // Dependencies are held until this operation goes away.
    void addDependency(const std::shared_ptr<Operation>& operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    int queuePriority() const { return m_priority; }
    void setQueuePriority(int priority) { m_priority = priority; }

    // Runs once, on the thread that finished the operation, before waiters are released.
    void setCompletionBlock(std::function<void()> block);

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    // Blocks until the operation is finished (never call it from the operation's own work).
    void waitUntilFinished();

    using StateObserver = std::function<void(Operation&, std::string_view key)>;
    std::uint64_t addStateObserver(StateObserver observer);
    void removeStateObserver(std::uint64_t id);

    // Announces a change of "isExecuting", "isFinished", "isCancelled" or "isReady" made
    // to flags the subclass keeps itself.
    void didChangeValueForKey(std::string_view key);

protected:
    void setExecuting(bool executing);
    void setFinished(bool finished);

private:
    friend class OperationQueue;
    void finishedAnnounced();

    std::atomic<bool> m_enqueued { false };
    std::atomic<bool> m_executing { false };
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_cancelled { false };
    std::atomic<int> m_priority { QueuePriority::Normal };
    std::string m_name;

    mutable std::mutex m_mutex;
    std::condition_variable m_finishedCondition;
    bool m_completionRan { false };
    std::function<void()> m_completionBlock;
    std::vector<std::shared_ptr<Operation>> m_dependencies;
    std::vector<std::weak_ptr<Operation>> m_dependents;
    std::uint64_t m_nextObserverId { 1 };
    std::vector<std::pair<std::uint64_t, std::shared_ptr<StateObserver>>> m_observers;
};

// An operation made of one or more functions, run in order by main().
class BlockOperation : public Operation {
public:
    static std::shared_ptr<BlockOperation> create(std::function<void()> block);
    void addExecutionBlock(std::function<void()> block);
    void main() override;

private:
    std::mutex m_blocksMutex;
    std::vector<std::function<void()>> m_blocks;
};

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1; // no limit

    // Queues must be owned by a shared_ptr; create() makes one.
    OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;
    virtual ~OperationQueue();

    static std::shared_ptr<OperationQueue> create();
    // The queue that starts its operations one at a time on the main run loop.
    static std::shared_ptr<OperationQueue> mainQueue();

    // Adding an operation that is already in a queue, executing or finished is refused
    // (logged) and changes nothing.
    virtual void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<Operation> addOperationWithBlock(std::function<void()> block);

    // Operations not yet finished, in the order added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    int maxConcurrentOperationCount() const;
    // Takes effect at once: raising it starts waiting operations.
    void setMaxConcurrentOperationCount(int count);

    bool isSuspended() const;
    // A suspended queue starts nothing new; running operations go on.
    virtual void setSuspended(bool suspended);

    virtual void cancelAllOperations();
    // Blocks until every operation has finished. On the main thread, for the main queue,
    // it runs the main loop meanwhile. Never call it from one of the queue's own operations.
    void waitUntilAllOperationsAreFinished();

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    struct Member;

private:
    explicit OperationQueue(bool isMain);
    void schedule();
    void dispatch(const std::shared_ptr<Operation>& operation);
    void retire(Operation& operation);

    const bool m_isMain;
    std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_drained;
    std::vector<std::shared_ptr<Member>> m_pending;
    std::vector<std::shared_ptr<Member>> m_running;
    bool m_suspended { false };
    int m_maxConcurrent { kDefaultMaxConcurrentOperationCount };
};

}
