#pragma once

// What the output and the input audio queues do alike: making a buffer, measuring the
// level of a buffer's samples, and ending the callback thread.

#include "platform/audio/AudioQueue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace platform::audio {

std::unique_ptr<AudioQueueBuffer> makeQueueBuffer(std::uint32_t capacity);

// Per channel: linear RMS and peak against full scale; empty for no frames.
std::vector<AudioQueueLevelMeterState> measureLevels(const std::int16_t* samples, std::size_t frames, std::uint32_t channels);

// Joins the queue's thread; from inside one of its own callbacks the thread is let go
// instead and ends when the callback returns.
void endQueueThread(std::thread& worker);

}
