#pragma once

// What the output and the input audio queues do alike: keeping their buffers, measuring the
// level of a buffer's samples, and ending the callback thread.

#include "platform/audio/AudioQueue.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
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

}
