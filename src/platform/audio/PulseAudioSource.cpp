#include "platform/audio/AudioSource.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <string>

namespace platform::audio {

namespace {

// The sound server's default input. A read blocks for as long as the sound it asks for
// lasts, so a stop waits at most one buffer.
class PulseAudioSource final : public AudioSource {
public:
    explicit PulseAudioSource(const char* name) : m_name(name) { }
    ~PulseAudioSource() override { close(); }

    Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) override
    {
        close();
        pa_sample_spec spec {};
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = sampleRate;
        spec.channels = std::uint8_t(channels);
        if (!pa_sample_spec_valid(&spec))
            return Error::withDescription("sound server: unsupported sample format");
        int error = 0;
        m_stream = pa_simple_new(nullptr, m_name.c_str(), PA_STREAM_RECORD, nullptr, "push-to-talk", &spec, nullptr, nullptr, &error);
        if (!m_stream)
            return Error::withDescription(std::string("sound server: ") + pa_strerror(error));
        m_channels = channels;
        return {};
    }

    Result<void> read(std::int16_t* samples, std::size_t frames) override
    {
        if (!m_stream)
            return Error::withDescription("sound server: not open");
        int error = 0;
        if (pa_simple_read(m_stream, samples, frames * m_channels * sizeof(std::int16_t), &error) < 0)
            return Error::withDescription(std::string("sound server: ") + pa_strerror(error));
        return {};
    }

    void close() override
    {
        if (m_stream)
            pa_simple_free(m_stream);
        m_stream = nullptr;
    }

private:
    std::string m_name;
    pa_simple* m_stream { nullptr };
    std::uint32_t m_channels { 1 };
};

}

std::unique_ptr<AudioSource> makePulseAudioSource(const char* streamName)
{
    return std::make_unique<PulseAudioSource>(streamName);
}

}
