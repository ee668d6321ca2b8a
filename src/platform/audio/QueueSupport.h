#pragma once

// What the output and the input audio queues do alike: the state their thread and their
// callers share, keeping their buffers, telling the is-running listeners, measuring the
// level of a buffer's samples, and ending the queue's thread.

#include "platform/audio/AudioQueue.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::audio {

// The buffers a queue has made and, in order, those handed to it to fill or to play. The
// queue's own lock guards it.
class QueueBuffers {
public:
    AudioQueueBuffer* make(std::uint32_t capacity);
    bool isOwn(const AudioQueueBuffer* buffer) const;
    bool isQueued(const AudioQueueBuffer* buffer) const;
    // kAudioQueueErr_InvalidBuffer for a buffer made elsewhere, kAudioQueueErr_BufferInQueue
    // for one still handed to the queue.
    OSStatus free(AudioQueueBuffer* buffer);

    std::deque<AudioQueueBuffer*> queued;

private:
    std::vector<std::unique_ptr<AudioQueueBuffer>> m_owned;
};

// Per channel: linear RMS and peak against full scale; empty for no frames.
std::vector<AudioQueueLevelMeterState> measureLevels(const std::int16_t* samples, std::size_t frames, std::uint32_t channels);

// Joins the queue's thread; from inside one of its own callbacks the thread is let go
// instead and ends when the callback returns.
void endQueueThread(std::thread& worker);

// The state a queue's thread and its callers share, guarded by mutex, and the calls both
// kinds of queue answer alike. Owner is the queue its listeners are handed.
template<typename Owner>
class QueueCore {
public:
    using PropertyListener = std::function<void(Owner&, FourCharCode propertyID)>;

    explicit QueueCore(std::uint32_t channels) { meter.assign(channels, {}); }

    // The caller has checked the capacity against its format.
    OSStatus makeBuffer(std::uint32_t capacity, AudioQueueBuffer** out)
    {
        *out = nullptr;
        std::lock_guard lock(mutex);
        if (disposed)
            return kAudioQueueErr_DisposalPending;
        *out = buffers.make(capacity);
        return noErr;
    }

    OSStatus freeBuffer(AudioQueueBuffer* buffer)
    {
        std::lock_guard lock(mutex);
        return buffers.free(buffer);
    }

    OSStatus addPropertyListener(FourCharCode propertyID, PropertyListener listener)
    {
        if (propertyID != kAudioQueueProperty_IsRunning)
            return kAudioQueueErr_InvalidProperty;
        if (!listener)
            return kAudioQueueErr_InvalidParameter;
        std::lock_guard lock(mutex);
        if (disposed)
            return kAudioQueueErr_DisposalPending;
        listeners.push_back(std::move(listener));
        return noErr;
    }

    OSStatus isRunning(bool& out) const
    {
        std::lock_guard lock(mutex);
        out = running;
        return disposed ? kAudioQueueErr_DisposalPending : noErr;
    }

    OSStatus setLevelMeteringEnabled(bool enabled)
    {
        std::lock_guard lock(mutex);
        if (disposed)
            return kAudioQueueErr_DisposalPending;
        metering = enabled;
        return noErr;
    }

    // With the lock held: why the meter cannot be read now, or noErr.
    OSStatus meterUnreadable() const
    {
        if (disposed)
            return kAudioQueueErr_DisposalPending;
        return metering ? noErr : kAudioQueueErr_InvalidProperty;
    }

    // With the lock held: a change of running that the listeners are told of on the
    // queue's thread.
    void setRunning(bool value)
    {
        if (running == value)
            return;
        running = value;
        ++runningEvents;
    }

    // On the queue's thread with the lock held: calls the listeners, without the lock, for
    // one change of running not told yet; false when there is none.
    bool tellRunningListeners(std::unique_lock<std::mutex>& lock)
    {
        if (runningEvents == 0)
            return false;
        --runningEvents;
        auto calls = listeners;
        lock.unlock();
        for (auto& listener : calls)
            listener(*queue, kAudioQueueProperty_IsRunning);
        lock.lock();
        return true;
    }

    // With the lock held, once: marks the queue disposed, drops what is queued and wakes
    // the thread, whose end the caller awaits (endQueueThread) after letting the lock go.
    std::thread beginDisposal()
    {
        disposed = true;
        buffers.queued.clear();
        wake.notify_all();
        return std::move(worker);
    }

    mutable std::mutex mutex;
    std::condition_variable wake;
    Owner* queue { nullptr };
    QueueBuffers buffers;
    std::vector<PropertyListener> listeners;
    int runningEvents { 0 };
    bool running { false };
    bool disposed { false };
    bool metering { false };
    std::vector<AudioQueueLevelMeterState> meter;
    std::thread worker;
};

}
