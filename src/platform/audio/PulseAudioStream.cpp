#include "platform/audio/PulseAudioStream.h"

#include <pulse/error.h>

namespace platform::audio {

Error pulseError(int error)
{
    return Error::withDescription(std::string("sound server: ") + pa_strerror(error));
}

Result<void> openPulseStream(const std::string& name, pa_stream_direction_t direction, const char* description, std::uint32_t sampleRate,
    std::uint32_t channels, pa_simple*& out)
{
    out = nullptr;
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = sampleRate;
    spec.channels = std::uint8_t(channels);
    if (channels > 255 || !pa_sample_spec_valid(&spec))
        return Error::withDescription("sound server: unsupported sample format");
    int error = 0;
    out = pa_simple_new(nullptr, name.c_str(), direction, nullptr, description, &spec, nullptr, nullptr, &error);
    if (!out)
        return pulseError(error);
    return {};
}

}
