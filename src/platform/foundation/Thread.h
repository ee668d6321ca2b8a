#pragma once

// Thread: a detached worker with its own run loop, for the long-lived threads of the
// system (the network thread, the avatar's animation loop, a download thread).
//
//   detach(name, body)   runs `body` once with the thread's run loop current, then ends.
//   startServing(name)   serves its run loop (posted calls, timers, descriptors) until
//                        stop(); it never runs dry for want of sources.
//
// The Thread object may be dropped at any time; the thread keeps what it needs alive.

#include "platform/foundation/RunLoop.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class Thread : public std::enable_shared_from_this<Thread> {
public:
    static std::shared_ptr<Thread> detach(std::string name, std::function<void()> body);
    static std::shared_ptr<Thread> startServing(std::string name);

    const std::string& name() const { return m_name; }

    // The thread's run loop, waiting until the thread has made it; null once finished.
    std::shared_ptr<RunLoop> runLoop();

    // Queues a call for the thread's run loop ("perform on thread"). performAndWait runs
    // at once when called on the thread itself, otherwise returns after the call ran; it
    // returns false without running when the thread has finished.
    void perform(std::function<void()> call);
    bool performAndWait(std::function<void()> call);

    // Ends a serving thread's loop; a detached body sees isStopRequested() and its run loop
    // stops.
    void stop();
    bool isStopRequested() const;

    bool isFinished() const;
    // Blocks until the thread's work has returned (never call it on the thread itself).
    void waitUntilFinished();

    bool isCurrent() const;
    // The Thread running the caller, or null on threads this class did not start.
    static std::shared_ptr<Thread> current();
    static bool isMainThread() { return RunLoop::isMainThread(); }
    // The name of the calling thread (as the system shows it; at most 15 bytes are kept).
    static std::string currentName();

private:
    explicit Thread(std::string name) : m_name(std::move(name)) { }
    void launch(std::function<void()> body, bool serve);
    void run(const std::function<void()>& body, bool serve);

    std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<RunLoop> m_loop;
    bool m_stopRequested { false };
    bool m_finished { false };
    std::thread::id m_id;
};

}
