/*
 * Buffer bookkeeping, level metering and thread ending shared by the audio queues. QueueBuffers
 * owns each buffer it makes and refuses to free one it did not make or one still queued.
 * measureLevels reduces interleaved samples to levels per channel, and endQueueThread ends a
 * queue's worker.
 */
#include "platform/audio/QueueSupport.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

AudioQueueBuffer* QueueBuffers::make(std::uint32_t capacity)
{
    auto buffer = std::make_unique<AudioQueueBuffer>();
    buffer->storage.assign(capacity, 0);
    buffer->mAudioDataBytesCapacity = capacity;
    // The pointer stays valid while storage is not reassigned, and the unique_ptr keeps the buffer
    // itself at one address.
    buffer->mAudioData = buffer->storage.data();
    return m_owned.emplace_back(std::move(buffer)).get();
}

bool QueueBuffers::isOwn(const AudioQueueBuffer* buffer) const
{
    return std::any_of(m_owned.begin(), m_owned.end(), [&](auto& owned) { return owned.get() == buffer; });
}

bool QueueBuffers::isQueued(const AudioQueueBuffer* buffer) const
{
    return std::find(queued.begin(), queued.end(), buffer) != queued.end();
}

OSStatus QueueBuffers::free(AudioQueueBuffer* buffer)
{
    auto it = std::find_if(m_owned.begin(), m_owned.end(), [&](auto& owned) { return owned.get() == buffer; });
    if (it == m_owned.end())
        return kAudioQueueErr_InvalidBuffer;
    if (isQueued(buffer))
        return kAudioQueueErr_BufferInQueue;
    m_owned.erase(it);
    return noErr;
}

std::vector<AudioQueueLevelMeterState> measureLevels(const std::int16_t* samples, std::size_t frames, std::uint32_t channels)
{
    if (!frames || !channels)
        return {};
    std::vector<AudioQueueLevelMeterState> levels(channels);
    for (std::uint32_t c = 0; c < channels; ++c) {
        double sum = 0;
        float peak = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            // Frame f of channel c sits at f * channels + c. E.g. one channel holding 16384 and
            // -16384 gives 0.5 and -0.5, so RMS 0.5 and peak 0.5.
            double value = samples[f * channels + c] / 32768.0;
            sum += value * value;
            peak = std::max(peak, float(std::fabs(value)));
        }
        levels[c].mAveragePower = float(std::sqrt(sum / double(frames)));
        levels[c].mPeakPower = peak;
    }
    return levels;
}

void endQueueThread(std::thread& worker)
{
    if (!worker.joinable())
        return;
    // A thread cannot join itself; detached, it ends when its callback returns.
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else
        worker.join();
}

}
