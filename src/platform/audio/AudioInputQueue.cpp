/*
 * Records 16-bit PCM into buffers that the caller enqueues, on a worker thread. The Engine holds
 * all queue state, guarded by the QueueCore mutex. run() takes queued buffers in order while the
 * queue is running and reads each one full from the AudioSource without holding the lock. It then
 * meters the buffer and gives it to the InputCallback. start() opens the source on first use and
 * resumes it, and stop() clears running and interrupts a read in progress. runGeneration keeps a
 * read that began before a start or stop from being delivered. dispose() marks the engine,
 * interrupts the source and ends the worker through endQueueThread.
 */
#include "platform/audio/AudioInputQueue.h"

#include "platform/audio/QueueSupport.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::audio {

class AudioInputQueue::Engine : public QueueCore<AudioInputQueue>, public std::enable_shared_from_this<Engine> {
public:
    // The channel count is clamped to at least 1, so the frames-per-buffer division in capture
    // never divides by zero.
    Engine(const AudioStreamBasicDescription& format, InputCallback callback, std::unique_ptr<AudioSource> source)
        : QueueCore(std::max<std::uint32_t>(format.mChannelsPerFrame, 1)),
          format(format),
          channels(std::max<std::uint32_t>(format.mChannelsPerFrame, 1)),
          callback(std::move(callback)),
          source(std::move(source))
    {
    }

    void launch(AudioInputQueue* owner)
    {
        queue = owner;
        // The thread holds its own shared_ptr to the Engine, which keeps the engine alive for as
        // long as run() executes.
        worker = std::thread([self = shared_from_this()] { self->run(); });
    }

    void run();
    void capture(AudioQueueBuffer* buffer, std::unique_lock<std::mutex>& lock);
    void measure(const AudioQueueBuffer& buffer);
    // With the lock held.
    void changeRunning(bool value)
    {
        setRunning(value);
        // A read that began before the change is not delivered.
        ++runGeneration;
    }

    const AudioStreamBasicDescription format;
    const std::uint32_t channels;
    InputCallback callback;
    std::unique_ptr<AudioSource> source;

    // Guarded by mutex, as the core's state.
    bool sourceOpen { false };
    unsigned long runGeneration { 0 };
    std::string deviceError;
};

void AudioInputQueue::Engine::run()
{
    std::unique_lock lock(mutex);
    while (!disposed) {
        if (tellRunningListeners(lock))
            continue;
        if (running && !buffers.queued.empty()) {
            AudioQueueBuffer* buffer = buffers.queued.front();
            buffers.queued.pop_front();
            capture(buffer, lock);
            continue;
        }
        // Woken by enqueueBuffer, start, stop and dispose, which all notify wake after changing
        // state.
        wake.wait(lock);
    }
    lock.unlock();
    // The source is closed here, after the loop, and only if start() managed to open it.
    if (source && sourceOpen)
        source->close();
}

// Called and returning with the lock held; the read and the callback run without it.
void AudioInputQueue::Engine::capture(AudioQueueBuffer* buffer, std::unique_lock<std::mutex>& lock)
{
    const unsigned long generation = runGeneration;
    // Example: capacity 4096 with 2 channels gives 4096 / 4 = 1024 frames. Bytes left after the
    // last whole frame stay unused.
    const std::size_t frames = buffer->mAudioDataBytesCapacity / (sizeof(std::int16_t) * channels);
    lock.unlock();
    auto read = source->read(reinterpret_cast<std::int16_t*>(buffer->storage.data()), frames);
    lock.lock();
    // A stop, a dispose or a stop-and-restart during the read bumps the state or generation, and
    // the read's data is then not delivered.
    if (disposed || !running || generation != runGeneration)
        return;
    if (!read) {
        // The message is kept for deviceError(), and the queue stops as if stop() had been called.
        deviceError = read.error().localizedDescription();
        platform::log("audio input queue: " + deviceError);
        changeRunning(false);
        return;
    }
    buffer->mAudioDataByteSize = std::uint32_t(frames * channels * sizeof(std::int16_t));
    buffer->mPacketDescriptionCount = 0;
    lock.unlock();
    // Both run unlocked, so the callback can call enqueueBuffer, which takes the mutex, without
    // deadlock.
    measure(*buffer);
    callback(*queue, buffer);
    lock.lock();
}

void AudioInputQueue::Engine::measure(const AudioQueueBuffer& buffer)
{
    auto levels = measureLevels(reinterpret_cast<const std::int16_t*>(buffer.storage.data()),
        buffer.mAudioDataByteSize / (sizeof(std::int16_t) * channels), channels);
    // An empty result leaves the previous meter reading in place.
    if (levels.empty())
        return;
    std::lock_guard lock(mutex);
    meter = std::move(levels);
}

AudioInputQueue::~AudioInputQueue()
{
    (void)dispose(true);
}

OSStatus AudioInputQueue::newInput(const AudioStreamBasicDescription& format, InputCallback callback, std::shared_ptr<AudioInputQueue>& out,
    std::unique_ptr<AudioSource> source)
{
    out.reset();
    if (!callback)
        return kAudioParamError;
    bool pcm = format.mFormatID == kAudioFormatLinearPCM && format.mBitsPerChannel == 16
        && (format.mFormatFlags & kLinearPCMFormatFlagIsSignedInteger);
    // Written as a negated comparison, so a NaN sample rate is rejected too.
    if (!pcm || !(format.mSampleRate >= 1) || format.mChannelsPerFrame == 0 || format.mChannelsPerFrame > 8)
        return kAudioFileStreamError_UnsupportedDataFormat;
    if (!source)
        source = makeInputSource();
    std::shared_ptr<AudioInputQueue> queue(new AudioInputQueue(format));
    queue->m_engine = std::make_shared<Engine>(format, std::move(callback), std::move(source));
    queue->m_engine->launch(queue.get());
    out = std::move(queue);
    return noErr;
}

OSStatus AudioInputQueue::allocateBuffer(std::uint32_t capacity, AudioQueueBuffer** out)
{
    // The capacity must hold at least one frame, for example 4 bytes for stereo.
    const std::uint32_t frameBytes = std::uint32_t(sizeof(std::int16_t)) * m_engine->channels;
    if (!out || capacity < frameBytes)
        return kAudioQueueErr_InvalidParameter;
    return m_engine->makeBuffer(capacity, out);
}

OSStatus AudioInputQueue::freeBuffer(AudioQueueBuffer* buffer)
{
    return m_engine->freeBuffer(buffer);
}

OSStatus AudioInputQueue::enqueueBuffer(AudioQueueBuffer* buffer)
{
    std::lock_guard lock(m_engine->mutex);
    Engine& e = *m_engine;
    if (e.disposed)
        return kAudioQueueErr_DisposalPending;
    if (!e.buffers.isOwn(buffer))
        return kAudioQueueErr_InvalidBuffer;
    if (e.buffers.isQueued(buffer))
        return kAudioQueueErr_BufferInQueue;
    buffer->mAudioDataByteSize = 0;
    e.buffers.queued.push_back(buffer);
    e.wake.notify_all();
    return noErr;
}

OSStatus AudioInputQueue::start()
{
    Engine& e = *m_engine;
    {
        std::lock_guard lock(e.mutex);
        if (e.disposed)
            return kAudioQueueErr_DisposalPending;
        if (e.running)
            return noErr;
    }
    // Opening a device may take a moment; the capture thread does not touch the source
    // while the queue is stopped.
    if (!e.sourceOpen) {
        // Opened without the lock, so a slow device does not block enqueueBuffer or the worker.
        auto opened = e.source->open(std::uint32_t(m_format.mSampleRate), e.channels);
        std::lock_guard lock(e.mutex);
        if (!opened) {
            e.deviceError = opened.error().localizedDescription();
            return kAudioQueueErr_InvalidDevice;
        }
        e.sourceOpen = true;
    }
    // The lock was released while opening, so disposal is checked again before the queue is marked
    // running.
    e.source->resume();
    std::lock_guard lock(e.mutex);
    if (e.disposed)
        return kAudioQueueErr_DisposalPending;
    e.deviceError.clear();
    e.changeRunning(true);
    e.wake.notify_all();
    return noErr;
}

OSStatus AudioInputQueue::stop(bool)
{
    Engine& e = *m_engine;
    {
        std::lock_guard lock(e.mutex);
        if (e.disposed)
            return kAudioQueueErr_DisposalPending;
        if (!e.running)
            return noErr;
        e.changeRunning(false);
        e.wake.notify_all();
    }
    // Called outside the lock, so a read blocked in the worker returns early and the worker sees
    // the stop.
    e.source->interrupt();
    return noErr;
}

OSStatus AudioInputQueue::dispose(bool)
{
    if (!m_engine)
        return kAudioParamError;
    std::thread worker;
    {
        std::lock_guard lock(m_engine->mutex);
        if (m_engine->disposed)
            return noErr;
        // No generation bump is needed here; capture checks disposed after every read.
        m_engine->running = false;
        worker = m_engine->beginDisposal();
    }
    // Interrupting before ending the worker means a thread blocked in read wakes and can leave
    // run().
    m_engine->source->interrupt();
    endQueueThread(worker);
    return noErr;
}

OSStatus AudioInputQueue::addPropertyListener(FourCharCode propertyID, PropertyListener listener)
{
    return m_engine->addPropertyListener(propertyID, std::move(listener));
}

OSStatus AudioInputQueue::isRunning(bool& out) const
{
    return m_engine->isRunning(out);
}

std::string AudioInputQueue::deviceError() const
{
    std::lock_guard lock(m_engine->mutex);
    return m_engine->deviceError;
}

OSStatus AudioInputQueue::setLevelMeteringEnabled(bool enabled)
{
    return m_engine->setLevelMeteringEnabled(enabled);
}

OSStatus AudioInputQueue::currentLevelMeter(std::vector<AudioQueueLevelMeterState>& out) const
{
    std::lock_guard lock(m_engine->mutex);
    if (OSStatus status = m_engine->meterUnreadable())
        return status;
    out = m_engine->meter;
    return noErr;
}

}
