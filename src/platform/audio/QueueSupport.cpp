#include "platform/audio/QueueSupport.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

std::unique_ptr<AudioQueueBuffer> makeQueueBuffer(std::uint32_t capacity)
{
    auto buffer = std::make_unique<AudioQueueBuffer>();
    buffer->storage.assign(capacity, 0);
    buffer->mAudioDataBytesCapacity = capacity;
    buffer->mAudioData = buffer->storage.data();
    return buffer;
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
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else
        worker.join();
}

}
