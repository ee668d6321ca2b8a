#include "platform/audio/AudioSink.h"
#include "platform/audio/PulseAudioStream.h"

#include <string>

namespace platform::audio {

namespace {

class PulseAudioSink final : public AudioSink {
public:
    explicit PulseAudioSink(const char* name) : m_name(name) { }
    ~PulseAudioSink() override { close(); }

    Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) override
    {
        close();
        auto opened = openPulseStream(m_name, PA_STREAM_PLAYBACK, "speech", sampleRate, channels, m_pulse);
        if (opened)
            m_channels = channels;
        return opened;
    }

    Result<void> write(const std::int16_t* samples, std::size_t frames) override
    {
        if (!m_pulse.stream)
            return Error::withDescription("sound server: not open");
        int error = 0;
        if (m_pulse.functions->simpleWrite(m_pulse.stream, samples, frames * m_channels * sizeof(std::int16_t), &error) < 0)
            return pulseError(*m_pulse.functions, error);
        return {};
    }

    void discard() override
    {
        if (m_pulse.stream)
            m_pulse.functions->simpleFlush(m_pulse.stream, nullptr);
    }

    void drain() override
    {
        if (m_pulse.stream)
            m_pulse.functions->simpleDrain(m_pulse.stream, nullptr);
    }

    void close() override { closePulseStream(m_pulse); }

private:
    std::string m_name;
    PulseStream m_pulse;
    std::uint32_t m_channels { 1 };
};

}

std::unique_ptr<AudioSink> makePulseAudioSink(const char* streamName)
{
    return std::make_unique<PulseAudioSink>(streamName);
}

}
