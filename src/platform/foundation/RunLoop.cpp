#include "platform/foundation/RunLoop.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/PendingDelayedCalls.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

namespace platform {

namespace {

struct ScheduledEntry {
    double fireAt { 0 };
    double interval { 0 };
    bool repeats { false };
    std::function<void()> fire;
    std::vector<std::string> modes;
    std::uint64_t order { 0 };
    // Delayed calls only.
    bool isDelayedCall { false };
    bool hasTarget { false };
    std::weak_ptr<const void> target;
    const void* targetKey { nullptr };
    std::string selector;
    Value argument;
};

struct FdEntry {
    int fd { -1 };
    unsigned events { 0 };
    std::function<void(unsigned)> ready;
    std::vector<std::string> modes;
};

std::mutex mainLoopMutex;
// The main loop lives as long as the process: work still scheduled on it at exit may hold
// objects whose destructors ask for the main loop, which a loop being destroyed cannot
// give them.
std::shared_ptr<RunLoop>& mainLoopSlot()
{
    static auto* slot = new std::shared_ptr<RunLoop>;
    return *slot;
}
std::thread::id mainThreadId;
thread_local std::shared_ptr<RunLoop> threadLoop;

// Callbacks of the thread's own loop running now (nested runs count each), and the loops
// that calls were posted to with postBatched meanwhile, still to be woken.
thread_local int callbacksRunning = 0;
thread_local std::vector<std::pair<std::shared_ptr<RunLoop>, RunLoop::Impl*>> owedWakes;
}

struct RunLoop::Impl {
    mutable std::mutex mutex;
    int wakeFd { -1 };
    RunLoop::SourceId nextId { 1 };
    std::uint64_t nextOrder { 1 };
    std::unordered_map<RunLoop::SourceId, ScheduledEntry> scheduled;
    // Ordered by (fire time, scheduling order) so equal times fire first-in first-out.
    std::map<std::pair<double, std::uint64_t>, RunLoop::SourceId> queue;
    std::map<RunLoop::SourceId, FdEntry> fdSources;
    std::deque<std::function<void()>> posted;
    // A postBatched call made the queue non-empty without waking the loop yet: the next
    // post wakes it, as does the poster once its callback returns.
    bool wakeOwed { false };
    std::set<std::string> commonModes;
    std::vector<std::string> modeStack;
    int stopRequests { 0 };
    // The clock the fire times are read on. Clocks are never destroyed, so the address
    // names one for the life of the process.
    const Clock* entriesClock { nullptr };

    // Puts the fire times on `clock` when the process has changed clocks since they were
    // set (tests do), each entry keeping the time it had left: on the old clock's scale
    // they would be due at once, or never (caller holds mutex).
    void followClock(const Clock& clock)
    {
        if (&clock == entriesClock)
            return;
        if (entriesClock && !scheduled.empty()) {
            const double shift = clock.now() - entriesClock->now();
            queue.clear();
            for (auto& [id, entry] : scheduled) {
                entry.fireAt += shift;
                queue.emplace(std::make_pair(entry.fireAt, entry.order), id);
            }
        }
        entriesClock = &clock;
    }

    // Seconds from now until the mode's next entry is due (caller holds mutex).
    double secondsUntilNext(const std::string& mode)
    {
        const Clock& clock = Clock::current();
        followClock(clock);
        return nextFireTime(mode) - clock.now();
    }

    bool modeMatches(const std::vector<std::string>& modes, const std::string& mode) const
    {
        for (const auto& m : modes) {
            if (m == mode)
                return true;
            if (m == kCommonRunLoopModes && (mode == kDefaultRunLoopMode || commonModes.count(mode)))
                return true;
        }
        return false;
    }

    RunLoop::SourceId schedule(ScheduledEntry entry)
    {
        RunLoop::SourceId id = nextId++;
        entry.order = nextOrder++;
        queue.emplace(std::make_pair(entry.fireAt, entry.order), id);
        scheduled.emplace(id, std::move(entry));
        return id;
    }

    // For pendingDelayedCallsWithin, which reaches the loop's state through its Impl.
    static std::size_t delayedCallsWithin(const RunLoop& loop, double seconds)
    {
        const Impl& impl = *loop.m_impl;
        std::lock_guard lock(impl.mutex);
        return std::count_if(impl.scheduled.begin(), impl.scheduled.end(),
            [&](const auto& item) { return item.second.isDelayedCall && item.second.interval <= seconds; });
    }

    void unschedule(RunLoop::SourceId id)
    {
        auto it = scheduled.find(id);
        if (it == scheduled.end())
            return;
        queue.erase(std::make_pair(it->second.fireAt, it->second.order));
        scheduled.erase(it);
    }

    // The earliest entry of the mode due at or before `limit`, if any (caller holds mutex).
    std::optional<RunLoop::SourceId> earliestDue(const std::string& mode, double limit) const
    {
        for (const auto& [key, id] : queue) {
            if (key.first > limit)
                return std::nullopt;
            if (modeMatches(scheduled.at(id).modes, mode))
                return id;
        }
        return std::nullopt;
    }

    double nextFireTime(const std::string& mode) const
    {
        for (const auto& [key, id] : queue) {
            if (modeMatches(scheduled.at(id).modes, mode))
                return key.first;
        }
        return std::numeric_limits<double>::infinity();
    }

    void wake() const
    {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    // A new timer or descriptor needs a wake-up only when the loop may sleep in poll: not
    // when its own thread adds it, as every turn (and the desktop loop's every prepare)
    // reads the timers and descriptors afresh before waiting.
    void wakeUnlessOwnThread(const RunLoop* loop) const
    {
        if (threadLoop.get() != loop)
            wake();
    }

    void drainWake() const
    {
        std::uint64_t value;
        [[maybe_unused]] ssize_t got = ::read(wakeFd, &value, sizeof value);
    }

    void payOwedWake()
    {
        {
            std::lock_guard lock(mutex);
            if (!wakeOwed)
                return;
            wakeOwed = false;
        }
        wake();
    }
};

namespace {

void payOwedWakes()
{
    while (!owedWakes.empty()) {
        auto owed = std::move(owedWakes);
        owedWakes.clear();
        for (auto& [loop, impl] : owed)
            impl->payOwedWake();
    }
}

// Around every callback a loop runs: batched posts made in it wake their loops after it.
class CallbackScope {
public:
    CallbackScope() { ++callbacksRunning; }
    ~CallbackScope()
    {
        --callbacksRunning;
        payOwedWakes();
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

}

RunLoop::RunLoop() : m_impl(std::make_unique<Impl>())
{
    m_impl->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RunLoop::~RunLoop()
{
    if (m_impl->wakeFd >= 0)
        ::close(m_impl->wakeFd);
}

std::shared_ptr<RunLoop> RunLoop::current()
{
    if (!threadLoop) {
        threadLoop = std::shared_ptr<RunLoop>(new RunLoop());
        std::lock_guard lock(mainLoopMutex);
        if (!mainLoopSlot()) {
            mainLoopSlot() = threadLoop;
            mainThreadId = std::this_thread::get_id();
        }
    }
    return threadLoop;
}

std::shared_ptr<RunLoop> RunLoop::main()
{
    {
        std::lock_guard lock(mainLoopMutex);
        if (mainLoopSlot())
            return mainLoopSlot();
    }
    return current();
}

void RunLoop::makeCurrentThreadMain()
{
    auto loop = current();
    std::lock_guard lock(mainLoopMutex);
    mainLoopSlot() = loop;
    mainThreadId = std::this_thread::get_id();
}

bool RunLoop::isMainThread()
{
    main();
    std::lock_guard lock(mainLoopMutex);
    return std::this_thread::get_id() == mainThreadId;
}

RunLoop::SourceId RunLoop::addTimer(double interval, Repeats repeats, std::function<void()> fire, std::vector<std::string> modes)
{
    ScheduledEntry entry;
    interval = std::max(0.0, interval);
    // A repeating timer with no interval would starve the loop.
    entry.interval = repeats == Repeats::Yes ? std::max(interval, 0.0001) : interval;
    entry.repeats = repeats == Repeats::Yes;
    entry.fire = std::move(fire);
    entry.modes = std::move(modes);
    std::lock_guard lock(m_impl->mutex);
    const Clock& clock = Clock::current();
    m_impl->followClock(clock);
    entry.fireAt = clock.now() + interval;
    SourceId id = m_impl->schedule(std::move(entry));
    m_impl->wakeUnlessOwnThread(this);
    return id;
}

void RunLoop::removeTimer(SourceId id)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->unschedule(id);
}

bool RunLoop::hasTimer(SourceId id) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->scheduled.count(id) > 0;
}

double RunLoop::timeUntilFire(SourceId id) const
{
    std::lock_guard lock(m_impl->mutex);
    const Clock& clock = Clock::current();
    m_impl->followClock(clock);
    auto it = m_impl->scheduled.find(id);
    if (it == m_impl->scheduled.end())
        return -1;
    return std::max(0.0, it->second.fireAt - clock.now());
}

void RunLoop::performAfter(double delay, std::weak_ptr<const void> target, std::string selector, Value argument, std::function<void()> call)
{
    ScheduledEntry entry;
    // Kept for pendingDelayedCallsWithin; a delayed call never repeats.
    entry.interval = std::max(0.0, delay);
    entry.fire = std::move(call);
    entry.modes = { kDefaultRunLoopMode };
    entry.isDelayedCall = true;
    entry.targetKey = target.lock().get();
    entry.hasTarget = entry.targetKey != nullptr;
    entry.target = std::move(target);
    entry.selector = std::move(selector);
    entry.argument = std::move(argument);
    if (!entry.hasTarget)
        return; // The target is already gone: nothing would run.
    std::lock_guard lock(m_impl->mutex);
    const Clock& clock = Clock::current();
    m_impl->followClock(clock);
    entry.fireAt = clock.now() + entry.interval;
    m_impl->schedule(std::move(entry));
    m_impl->wakeUnlessOwnThread(this);
}

void RunLoop::cancelPrevious(const void* target, std::string_view selector, const Value& argument)
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<SourceId> doomed;
    for (const auto& [id, entry] : m_impl->scheduled) {
        if (entry.isDelayedCall && entry.targetKey == target && entry.selector == selector && entry.argument == argument)
            doomed.push_back(id);
    }
    for (SourceId id : doomed)
        m_impl->unschedule(id);
}

void RunLoop::cancelPrevious(const void* target)
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<SourceId> doomed;
    for (const auto& [id, entry] : m_impl->scheduled) {
        if (entry.isDelayedCall && entry.targetKey == target)
            doomed.push_back(id);
    }
    for (SourceId id : doomed)
        m_impl->unschedule(id);
}

std::size_t RunLoop::pendingDelayedCalls(const void* target) const
{
    std::lock_guard lock(m_impl->mutex);
    return std::count_if(m_impl->scheduled.begin(), m_impl->scheduled.end(),
        [&](const auto& item) { return item.second.isDelayedCall && item.second.targetKey == target; });
}

std::size_t pendingDelayedCallsWithin(const RunLoop& loop, double seconds)
{
    return RunLoop::Impl::delayedCallsWithin(loop, seconds);
}

void RunLoop::post(std::function<void()> call)
{
    {
        std::lock_guard lock(m_impl->mutex);
        // Only the first call of a batch wakes the loop: the loop takes every waiting call
        // at once, and it never sleeps while calls wait (pollSources checks under this
        // mutex, and a wake-up written after that check ends its poll).
        const bool wasEmpty = m_impl->posted.empty();
        m_impl->posted.push_back(std::move(call));
        if (!wasEmpty && !m_impl->wakeOwed)
            return;
        m_impl->wakeOwed = false;
    }
    // Written after letting go of the mutex, so the woken loop does not wait for it.
    m_impl->wake();
}

void RunLoop::postBatched(std::function<void()> call)
{
    if (callbacksRunning == 0 || threadLoop.get() == this) {
        post(std::move(call));
        return;
    }
    {
        std::lock_guard lock(m_impl->mutex);
        const bool wasEmpty = m_impl->posted.empty();
        m_impl->posted.push_back(std::move(call));
        // A queue that held calls already has its wake-up written or owed.
        if (!wasEmpty)
            return;
        m_impl->wakeOwed = true;
    }
    owedWakes.emplace_back(shared_from_this(), m_impl.get());
}

void RunLoop::performOnMain(std::function<void()> call, Wait wait)
{
    auto loop = main();
    if (wait == Wait::No) {
        loop->post(std::move(call));
        return;
    }
    if (isMainThread()) {
        call();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    loop->post([&] {
        call();
        done.set_value();
    });
    finished.wait();
}

RunLoop::SourceId RunLoop::addFdSource(int fd, unsigned events, std::function<void(unsigned)> ready, std::vector<std::string> modes)
{
    std::lock_guard lock(m_impl->mutex);
    SourceId id = m_impl->nextId++;
    m_impl->fdSources.emplace(id, FdEntry { fd, events, std::move(ready), std::move(modes) });
    m_impl->wakeUnlessOwnThread(this);
    return id;
}

void RunLoop::updateFdSource(SourceId id, unsigned events)
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->fdSources.find(id);
    if (it != m_impl->fdSources.end())
        it->second.events = events;
    m_impl->wakeUnlessOwnThread(this);
}

void RunLoop::removeFdSource(SourceId id)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->fdSources.erase(id);
}

void RunLoop::addCommonMode(const std::string& mode)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->commonModes.insert(mode);
}

namespace {

// Runs every call posted so far; returns whether any ran.
bool runPosted(RunLoop::Impl& impl)
{
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard lock(impl.mutex);
        calls.swap(impl.posted);
        // Taken before the wake-up came: the poster need not write it any more.
        impl.wakeOwed = false;
    }
    for (auto& call : calls) {
        CallbackScope scope;
        call();
    }
    return !calls.empty();
}

// Fires one scheduled entry of the mode due at or before `limit`, a time read on `clock`;
// returns whether one fired. Nothing fires when the process changed clocks meanwhile: the
// caller reads the time again.
bool fireOneDue(RunLoop::Impl& impl, const std::string& mode, const Clock& clock, double limit)
{
    std::function<void()> fire;
    std::weak_ptr<const void> target;
    bool needsTarget = false;
    {
        std::lock_guard lock(impl.mutex);
        if (&Clock::current() != &clock)
            return false;
        impl.followClock(clock);
        auto id = impl.earliestDue(mode, limit);
        if (!id)
            return false;
        ScheduledEntry entry = impl.scheduled.at(*id);
        impl.unschedule(*id);
        if (entry.repeats) {
            // Keep the timer on its grid; skip beats missed while the loop was busy.
            double next = entry.fireAt + entry.interval;
            double now = clock.now();
            if (next <= now && !clock.isVirtual())
                next = now + entry.interval - std::fmod(now - entry.fireAt, entry.interval);
            ScheduledEntry again = entry;
            again.fireAt = next;
            // Reuse the id so that owners can still remove it.
            again.order = impl.nextOrder++;
            impl.queue.emplace(std::make_pair(again.fireAt, again.order), *id);
            impl.scheduled.emplace(*id, std::move(again));
        }
        fire = entry.fire;
        target = entry.target;
        needsTarget = entry.hasTarget;
    }
    if (needsTarget) {
        auto alive = target.lock();
        if (!alive)
            return true;
        CallbackScope scope;
        fire();
        return true;
    }
    CallbackScope scope;
    fire();
    return true;
}

// Waits up to `timeoutSeconds` for descriptors of the mode or a wake-up and serves them.
bool pollSources(RunLoop::Impl& impl, const std::string& mode, double timeoutSeconds)
{
    std::vector<pollfd> fds;
    std::vector<RunLoop::SourceId> ids;
    {
        std::lock_guard lock(impl.mutex);
        if (!impl.posted.empty())
            timeoutSeconds = 0;
        fds.push_back({ impl.wakeFd, POLLIN, 0 });
        ids.push_back(0);
        for (const auto& [id, source] : impl.fdSources) {
            if (!impl.modeMatches(source.modes, mode) || !source.events)
                continue;
            short events = 0;
            if (source.events & RunLoop::Readable)
                events |= POLLIN;
            if (source.events & RunLoop::Writable)
                events |= POLLOUT;
            fds.push_back({ source.fd, events, 0 });
            ids.push_back(id);
        }
    }
    int timeoutMs;
    if (std::isinf(timeoutSeconds) || timeoutSeconds > 3600)
        timeoutMs = 3600 * 1000;
    else
        timeoutMs = static_cast<int>(std::ceil(std::max(0.0, timeoutSeconds) * 1000));
    // A thread never sleeps owing wake-ups (a nested run inside a callback may wait here).
    if (timeoutMs > 0)
        payOwedWakes();
    int count = ::poll(fds.data(), fds.size(), timeoutMs);
    if (count <= 0)
        return false;
    bool handled = false;
    if (fds[0].revents)
        impl.drainWake();
    for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents)
            continue;
        unsigned ready = 0;
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
            ready |= RunLoop::Readable;
        if (fds[i].revents & (POLLOUT | POLLERR))
            ready |= RunLoop::Writable;
        std::function<void(unsigned)> callback;
        {
            std::lock_guard lock(impl.mutex);
            auto it = impl.fdSources.find(ids[i]);
            if (it == impl.fdSources.end())
                continue; // Removed by an earlier callback of this round.
            callback = it->second.ready;
        }
        CallbackScope scope;
        callback(ready);
        handled = true;
    }
    return handled;
}

}

RunLoop::RunResult RunLoop::runMode(const std::string& mode, double deadline, bool returnAfterSourceHandled)
{
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.mutex);
        impl.modeStack.push_back(mode);
    }
    // Under a virtual clock time stands still while we wait, so the deadline is read as a
    // span of real waiting from now. The clock is read again on every turn: a run that
    // lasts (a thread's) outlives the test that installed a clock, and timers count again
    // once the real clock is back.
    const double realEnd = MonotonicClock().now() + (deadline - Clock::current().now());
    RunResult result = RunResult::TimedOut;
    for (;;) {
        {
            std::lock_guard lock(impl.mutex);
            if (impl.stopRequests > 0) {
                --impl.stopRequests;
                result = RunResult::Stopped;
                break;
            }
        }
        bool handled = runPosted(impl);
        const Clock& clock = Clock::current();
        double now = clock.now();
        while (fireOneDue(impl, mode, clock, now)) {
            handled = true;
            runPosted(impl);
            if (returnAfterSourceHandled)
                break;
        }
        if (handled && returnAfterSourceHandled) {
            result = RunResult::HandledSource;
            break;
        }
        const bool isVirtual = Clock::current().isVirtual();
        double wait;
        if (isVirtual) {
            wait = realEnd - MonotonicClock().now();
        } else {
            now = MonotonicClock().now();
            double untilNext;
            {
                std::lock_guard lock(impl.mutex);
                untilNext = impl.secondsUntilNext(mode);
            }
            wait = std::min(untilNext, realEnd - now);
            if (now >= realEnd) {
                result = RunResult::TimedOut;
                break;
            }
        }
        if (isVirtual && wait <= 0) {
            pollSources(impl, mode, 0);
            result = RunResult::TimedOut;
            break;
        }
        if (pollSources(impl, mode, std::max(0.0, wait)) && returnAfterSourceHandled) {
            result = RunResult::HandledSource;
            break;
        }
    }
    std::lock_guard lock(impl.mutex);
    impl.modeStack.pop_back();
    return result;
}

void RunLoop::run()
{
    runMode(kDefaultRunLoopMode, std::numeric_limits<double>::infinity());
}

void RunLoop::stop()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopRequests = m_impl->modeStack.empty() ? 0 : 1;
    m_impl->wake();
}

bool RunLoop::runOnce(const std::string& mode)
{
    bool handled = runPosted(*m_impl);
    const Clock& clock = Clock::current();
    double now = clock.now();
    while (fireOneDue(*m_impl, mode, clock, now)) {
        handled = true;
        runPosted(*m_impl);
    }
    handled |= pollSources(*m_impl, mode, 0);
    handled |= runPosted(*m_impl);
    return handled;
}

std::string RunLoop::currentMode() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->modeStack.empty() ? std::string() : m_impl->modeStack.back();
}

void RunLoop::advance(double seconds)
{
    auto* clock = dynamic_cast<VirtualClock*>(&Clock::current());
    if (!clock)
        return;
    std::string mode = currentMode();
    if (mode.empty())
        mode = kDefaultRunLoopMode;
    const double target = clock->now() + std::max(0.0, seconds);
    runPosted(*m_impl);
    pollSources(*m_impl, mode, 0);
    for (;;) {
        std::optional<double> fireAt;
        {
            std::lock_guard lock(m_impl->mutex);
            m_impl->followClock(*clock);
            if (auto id = m_impl->earliestDue(mode, target))
                fireAt = m_impl->scheduled.at(*id).fireAt;
        }
        if (!fireAt)
            break;
        if (*fireAt > clock->now())
            clock->set(*fireAt);
        fireOneDue(*m_impl, mode, *clock, clock->now());
        runPosted(*m_impl);
    }
    clock->set(target);
    runOnce(mode);
}

int RunLoop::wakeDescriptor() const
{
    return m_impl->wakeFd;
}

double RunLoop::secondsUntilNextTimer(const std::string& mode) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->secondsUntilNext(mode);
}

std::vector<RunLoop::PollDescriptor> RunLoop::pollDescriptors(const std::string& mode) const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<PollDescriptor> descriptors;
    for (const auto& [id, source] : m_impl->fdSources) {
        if (source.events && m_impl->modeMatches(source.modes, mode))
            descriptors.push_back({ source.fd, source.events });
    }
    return descriptors;
}

void RunLoop::enterExternalRun(const std::string& mode)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->modeStack.push_back(mode);
}

void RunLoop::leaveExternalRun()
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->modeStack.empty())
        m_impl->modeStack.pop_back();
}

bool RunLoop::takeStopRequest()
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->stopRequests <= 0)
        return false;
    --m_impl->stopRequests;
    return true;
}

void Timer::start(double interval, RunLoop::Repeats repeats, std::function<void()> fire, std::shared_ptr<RunLoop> loop)
{
    stop();
    m_loop = loop;
    m_id = loop->addTimer(interval, repeats, std::move(fire));
}

void Timer::stop()
{
    if (auto loop = m_loop.lock())
        loop->removeTimer(m_id);
    m_loop.reset();
    m_id = 0;
}

bool Timer::isActive() const
{
    auto loop = m_loop.lock();
    return loop && loop->hasTimer(m_id);
}

}
