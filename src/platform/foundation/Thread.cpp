/*
 * Starts named, detached threads that each own a run loop, and lets other threads queue calls on
 * that loop, wait for them, stop it and wait for the end. A factory builds the object under a
 * shared_ptr and calls launch, whose std::thread closure holds that pointer while run works. run
 * publishes the loop and thread id under m_mutex and notifies m_changed; runLoop and
 * waitUntilFinished block on that condition. At the end run drops the loop and sets m_finished,
 * and a thread-local weak pointer lets current() find the running Thread.
 */
#include "platform/foundation/Thread.h"

#include "platform/foundation/Log.h"

#include <pthread.h>

#include <exception>
#include <future>
#include <limits>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// Weak, so a thread's record of itself adds no ownership; only run sets it.
thread_local std::weak_ptr<Thread> currentThread;

}

std::shared_ptr<Thread> Thread::detach(std::string name, std::function<void()> body)
{
    // The object must already belong to a shared_ptr before launch, because launch calls
    // shared_from_this.
    std::shared_ptr<Thread> thread(new Thread(std::move(name)));
    thread->launch(std::move(body), false);
    return thread;
}

std::shared_ptr<Thread> Thread::startServing(std::string name)
{
    std::shared_ptr<Thread> thread(new Thread(std::move(name)));
    thread->launch({}, true);
    return thread;
}

void Thread::launch(std::function<void()> body, bool serve)
{
    try {
        // The running thread holds its Thread, so dropping the handle ends nothing.
        std::thread([self = shared_from_this(), body = std::move(body), serve] { self->run(body, serve); }).detach();
    } catch (const std::system_error& error) {
        log("Thread \"" + m_name + "\" could not start: " + error.what());
        // Marking a thread that never started as finished wakes runLoop and waitUntilFinished
        // callers, which would otherwise wait forever; runLoop then answers null.
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }
}

void Thread::run(const std::function<void()>& body, bool serve)
{
    currentThread = weak_from_this();
    ::pthread_setname_np(::pthread_self(), m_name.substr(0, 15).c_str());
    // Called on the new thread, so the loop made here belongs to it.
    auto loop = RunLoop::current();
    {
        std::lock_guard lock(m_mutex);
        m_loop = loop;
        m_id = std::this_thread::get_id();
    }
    m_changed.notify_all();

    try {
        if (serve) {
            // stop sets the flag and also posts a loop stop, so runMode returns and this check
            // ends the loop.
            while (!isStopRequested())
                loop->runMode(kDefaultRunLoopMode, std::numeric_limits<double>::infinity());
        } else if (body) {
            body();
        }
        // Calls queued too late to run would otherwise be lost silently.
        loop->runOnce();
    } catch (const std::exception& error) {
        log("Thread \"" + m_name + "\" ended by an exception: " + error.what());
    } catch (...) {
        log("Thread \"" + m_name + "\" ended by an exception");
    }

    // Letting go of the loop lets it die with the thread, dropping whatever was posted
    // after the last turn (a waiting performAndWait then returns false).
    loop.reset();
    std::lock_guard lock(m_mutex);
    m_loop.reset();
    m_finished = true;
    m_changed.notify_all();
}

std::shared_ptr<RunLoop> Thread::runLoop()
{
    std::unique_lock lock(m_mutex);
    // Returns once run has published the loop or the thread has finished; after the end run has
    // cleared m_loop, so the answer is null.
    m_changed.wait(lock, [&] { return m_loop || m_finished; });
    return m_loop;
}

void Thread::perform(std::function<void()> call)
{
    if (auto loop = runLoop())
        loop->post(std::move(call));
}

bool Thread::performAndWait(std::function<void()> call)
{
    // Posting to its own loop and waiting would block the very loop that must serve the call.
    if (isCurrent()) {
        call();
        return true;
    }
    auto loop = runLoop();
    if (!loop || isFinished())
        return false;
    auto done = std::make_shared<std::promise<bool>>();
    auto future = done->get_future();
    // If the loop ends before serving the call, dropping it breaks the promise.
    struct Guard {
        std::shared_ptr<std::promise<bool>> promise;
        std::function<void()> call;
        bool ran { false };
        ~Guard()
        {
            if (!ran)
                promise->set_value(false);
        }
    };
    auto guard = std::make_shared<Guard>();
    guard->promise = done;
    guard->call = std::move(call);
    loop->post([guard] {
        guard->call();
        guard->ran = true;
        guard->promise->set_value(true);
    });
    // After these resets the posted closure owns the only Guard and the caller holds no loop, so
    // if the loop dies with the call unserved, ~Guard sets false and future.get returns instead of
    // blocking.
    guard.reset();
    loop.reset();
    return future.get();
}

void Thread::stop()
{
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        // The loop is copied under the lock and posted to outside it, so m_mutex is never held
        // while touching the loop.
        loop = m_loop;
    }
    // A stop posted to the loop lands inside its run, whenever that starts.
    if (loop)
        loop->post([weakLoop = std::weak_ptr<RunLoop>(loop)] {
            if (auto l = weakLoop.lock())
                l->stop();
        });
}

bool Thread::isStopRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_stopRequested;
}

bool Thread::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void Thread::waitUntilFinished()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_finished; });
}

bool Thread::isCurrent() const
{
    std::lock_guard lock(m_mutex);
    // Before run sets m_id it is a default id that matches no thread, so the answer is false.
    return m_id == std::this_thread::get_id();
}

std::shared_ptr<Thread> Thread::current()
{
    return currentThread.lock();
}

std::string Thread::currentName()
{
    // Fifteen bytes of name plus the terminator; a failed call gives an empty string.
    char name[16] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

}
