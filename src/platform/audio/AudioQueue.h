#pragma once

// AudioQueue: an output audio queue. The owner allocates buffers, fills them with packets
// of the queue's format (MPEG layer III packets, or signed 16-bit linear PCM) and enqueues
// them; once started, the queue's own callback thread decodes each buffer in order, meters
// its level, writes the sound to the queue's sink and hands the buffer back through the
// output callback, so that the owner can fill it again.
//
//   start / pause      run or hold the callback thread's playing
//   stop(immediate)    at once: drops what is queued (each dropped buffer still comes back
//                      through the output callback) and stops; otherwise: plays out what
//                      is queued, then stops
//   dispose            stops at once and ends the callback thread; no callback follows
//
// The is-running listener is called on the callback thread each time the queue starts
// or stops running. Calls answer a status, never throw; all of them are safe from any
// thread, also from inside the queue's own callbacks.

#include "platform/audio/AudioSink.h"
#include "platform/audio/AudioTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::audio {

struct AudioQueueBuffer {
    std::uint32_t mAudioDataBytesCapacity { 0 };
    void* mAudioData { nullptr };
    std::uint32_t mAudioDataByteSize { 0 };
    std::uint32_t mPacketDescriptionCount { 0 };

    std::vector<std::uint8_t> storage;
    std::vector<AudioStreamPacketDescription> packetDescriptions;
    std::uint32_t trimFramesAtStart { 0 };
};

inline constexpr FourCharCode kAudioQueueProperty_IsRunning = fourCC("aqrn");

class AudioQueue : public std::enable_shared_from_this<AudioQueue> {
public:
    using OutputCallback = std::function<void(AudioQueue&, AudioQueueBuffer*)>;
    using PropertyListener = std::function<void(AudioQueue&, FourCharCode propertyID)>;

    // Without a sink the queue takes one from makeOutputSink().
    static OSStatus newOutput(const AudioStreamBasicDescription& format, OutputCallback callback, std::shared_ptr<AudioQueue>& out,
        std::unique_ptr<AudioSink> sink = nullptr);
    ~AudioQueue();
    AudioQueue(const AudioQueue&) = delete;
    AudioQueue& operator=(const AudioQueue&) = delete;

    OSStatus allocateBuffer(std::uint32_t capacity, AudioQueueBuffer** out);
    OSStatus freeBuffer(AudioQueueBuffer* buffer);
    OSStatus enqueueBuffer(AudioQueueBuffer* buffer, std::uint32_t numPacketDescs, const AudioStreamPacketDescription* descs);
    // The same, leaving out the first `trimFramesAtStart` frames of the buffer's sound (an
    // encoder's priming). Frames the decoder has not given out for this buffer yet (it
    // holds some back) come off the sound that follows.
    OSStatus enqueueBufferWithParameters(
        AudioQueueBuffer* buffer, std::uint32_t numPacketDescs, const AudioStreamPacketDescription* descs, std::uint32_t trimFramesAtStart);

    OSStatus start();
    OSStatus pause();
    OSStatus stop(bool immediate);
    // Plays everything enqueued before it without a gap at a later stop (nothing to do here
    // beyond marking the point; kept for the callers' sequence of calls).
    OSStatus flush();
    OSStatus dispose(bool immediate);

    OSStatus addPropertyListener(FourCharCode propertyID, PropertyListener listener);
    OSStatus isRunning(bool& out) const;

    OSStatus setLevelMeteringEnabled(bool enabled);
    // One entry per channel; fails while metering is off.
    OSStatus currentLevelMeter(std::vector<AudioQueueLevelMeterState>& out) const;
    OSStatus currentLevelMeterDB(std::vector<AudioQueueLevelMeterState>& out) const;
    OSStatus setVolume(float volume);
    OSStatus setMagicCookie(const std::vector<std::uint8_t>& cookie);

    const AudioStreamBasicDescription& format() const { return m_format; }

    class Engine;

private:
    AudioQueue(const AudioStreamBasicDescription& format, OutputCallback callback);

    AudioStreamBasicDescription m_format;
    std::shared_ptr<Engine> m_engine;
};

}
