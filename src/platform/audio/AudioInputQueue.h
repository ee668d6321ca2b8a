#pragma once

// AudioInputQueue: a recording audio queue for signed 16-bit linear PCM. The owner
// allocates buffers and enqueues them; once started, the queue's capture thread fills
// each enqueued buffer in order from the queue's source, meters its level and hands it
// to the input callback; the owner enqueues it again to go on.
//
//   start              opens the source (the microphone) and runs; a source that cannot
//                      be opened fails the start with kAudioQueueErr_InvalidDevice and
//                      deviceError() says why
//   stop               stops capturing: a read in progress is given up, its buffer does
//                      not come back
//   dispose            stops and ends the capture thread; no callback follows
//
// The is-running listener is called on the capture thread each time the queue starts or
// stops running; a source that fails while capturing stops the queue. Calls answer a
// status and are safe from any thread, also from inside the queue's own callbacks.

#include "platform/audio/AudioQueue.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

class AudioInputQueue : public std::enable_shared_from_this<AudioInputQueue> {
public:
    using InputCallback = std::function<void(AudioInputQueue&, AudioQueueBuffer*)>;
    using PropertyListener = std::function<void(AudioInputQueue&, FourCharCode propertyID)>;

    // Without a source the queue takes one from makeInputSource().
    static OSStatus newInput(const AudioStreamBasicDescription& format, InputCallback callback, std::shared_ptr<AudioInputQueue>& out,
        std::unique_ptr<AudioSource> source = nullptr);
    ~AudioInputQueue();
    AudioInputQueue(const AudioInputQueue&) = delete;
    AudioInputQueue& operator=(const AudioInputQueue&) = delete;

    OSStatus allocateBuffer(std::uint32_t capacity, AudioQueueBuffer** out);
    OSStatus freeBuffer(AudioQueueBuffer* buffer);
    OSStatus enqueueBuffer(AudioQueueBuffer* buffer);

    OSStatus start();
    OSStatus stop(bool immediate);
    OSStatus dispose(bool immediate);

    OSStatus addPropertyListener(FourCharCode propertyID, PropertyListener listener);
    OSStatus isRunning(bool& out) const;
    // Why the source could not be opened or failed, or empty.
    std::string deviceError() const;

    OSStatus setLevelMeteringEnabled(bool enabled);
    // One entry per channel, linear power 0.0 .. 1.0; fails while metering is off.
    OSStatus currentLevelMeter(std::vector<AudioQueueLevelMeterState>& out) const;

    const AudioStreamBasicDescription& format() const { return m_format; }

    class Engine;

private:
    explicit AudioInputQueue(const AudioStreamBasicDescription& format) : m_format(format) { }

    AudioStreamBasicDescription m_format;
    std::shared_ptr<Engine> m_engine;
};

}
