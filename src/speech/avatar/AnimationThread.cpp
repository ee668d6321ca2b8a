#include "speech/avatar/AnimationThread.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>

namespace avatar {

namespace {
std::atomic<int> s_live { 0 };
}

AnimationThread::AnimationThread(std::function<void()> frame, double framesPerSecond)
    : m_frame(std::move(frame)),
      m_framesPerSecond(framesPerSecond),
      m_frameDue(platform::Clock::current().now())
{
    ++s_live;
    m_thread = std::thread([this] { run(); });
}

AnimationThread::~AnimationThread()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void AnimationThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_wake.notify_all();
}

bool AnimationThread::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return !m_stopRequested;
}

int AnimationThread::liveCount()
{
    return s_live.load();
}

void AnimationThread::run()
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopRequested)
                break;
        }
        // The frame itself checks that its avatar still exists; the thread never waits
        // for the main thread, so stopping and joining from there cannot deadlock.
        platform::RunLoop::performOnMain(m_frame);
        if (!sleepOnePeriod())
            break;
    }
    --s_live;
}

bool AnimationThread::sleepOnePeriod()
{
    double fps = m_framesPerSecond.load();
    double period = fps > 0 ? 1.0 / fps : 1.0;
    auto& clock = platform::Clock::current();
    std::unique_lock lock(m_mutex);
    if (!clock.isVirtual()) {
        m_wake.wait_for(lock, std::chrono::duration<double>(period), [this] { return m_stopRequested; });
        return !m_stopRequested;
    }
    // Virtual time moves only when a test advances it; look at it often. The next frame is
    // due a period after the last one was due, not a period after this thread got round to
    // reading the clock: held up in between, it would read a clock already moved on and miss
    // a frame the test has advanced to. A thread more than a period behind starts afresh.
    // Exactly a period behind still counts as keeping up (within rounding of the clock).
    const double now = clock.now();
    const bool keepingUp = now - m_frameDue <= 2 * period + 1e-9;
    m_frameDue = keepingUp ? m_frameDue + period : now + period;
    while (!m_stopRequested && platform::Clock::current().now() < m_frameDue)
        m_wake.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_stopRequested; });
    return !m_stopRequested;
}

}
