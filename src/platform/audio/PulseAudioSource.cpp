#include "platform/audio/AudioSource.h"
#include "platform/audio/PulseAudioStream.h"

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
        auto opened = openPulseStream(m_name, PA_STREAM_RECORD, "push-to-talk", sampleRate, channels, m_pulse);
        if (opened)
            m_channels = channels;
        return opened;
    }

    Result<void> read(std::int16_t* samples, std::size_t frames) override
    {
        if (!m_pulse.stream)
            return Error::withDescription("sound server: not open");
        int error = 0;
        if (m_pulse.functions->simpleRead(m_pulse.stream, samples, frames * m_channels * sizeof(std::int16_t), &error) < 0)
            return pulseError(*m_pulse.functions, error);
        return {};
    }

    void close() override { closePulseStream(m_pulse); }

private:
    std::string m_name;
    PulseStream m_pulse;
    std::uint32_t m_channels { 1 };
};

}

std::unique_ptr<AudioSource> makePulseAudioSource(const char* streamName)
{
    return std::make_unique<PulseAudioSource>(streamName);
}

}
