#pragma once

// The avatar's animation thread: it only paces frames. Each turn it hands one frame to
// the main thread (without waiting for it) and sleeps one frame period, reading the frame
// rate anew each time. Stopping wakes it at once; destruction stops it and waits for it,
// so no frame is handed over once its owner is gone.
//
// Under a virtual clock the sleep follows the virtual time that tests advance, and frames
// keep to their schedule: each is due one period after the one before was due.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace avatar {

class AnimationThread {
public:
    // `frame` runs on the main thread for every frame.
    AnimationThread(std::function<void()> frame, double framesPerSecond);
    ~AnimationThread();
    AnimationThread(const AnimationThread&) = delete;
    AnimationThread& operator=(const AnimationThread&) = delete;

    void setFramesPerSecond(double framesPerSecond) { m_framesPerSecond.store(framesPerSecond); }
    void stop();
    bool isRunning() const;

    // Threads started and not yet finished, in the whole process.
    static int liveCount();

private:
    void run();
    // Sleeps one frame period; false when stopped meanwhile.
    bool sleepOnePeriod();

    std::function<void()> m_frame;
    std::atomic<double> m_framesPerSecond;
    // Under a virtual clock: when the frame last handed over was due (the thread's own).
    double m_frameDue { 0 };
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested { false };
    std::thread m_thread;
};

}
