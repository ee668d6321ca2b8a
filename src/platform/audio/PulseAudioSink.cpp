/*
 * Plays sound through the desktop sound server. Each write is handed over in pieces of about a
 * hundredth of a second, so holdWriting() and abandonWrite() called from other threads take effect
 * between pieces. After each piece the sink asks the server for its latency and records how many
 * frames are still unheard, and when. playingPosition() counts down from that record at the sample
 * rate. The counters and flags are shared under m_mutex, and a condition variable wakes a writer
 * that is held.
 */
#include "platform/audio/AudioSink.h"
#include "platform/audio/PulseAudioStream.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace platform::audio {

namespace {

// The server plays what it was given while the next piece waits: a piece is as long as a
// pause may run on past the server's own buffer.
constexpr std::uint32_t kPiecesPerSecond = 100;

class PulseAudioSink final : public AudioSink {
public:
    explicit PulseAudioSink(const char* name) : m_name(name) { }
    // Closing on destruction releases the stream when the owner never called close().
    ~PulseAudioSink() override { close(); }

    Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) override
    {
        // Any earlier stream is closed first, and the counters restart from zero on success.
        close();
        auto opened = openPulseStream(m_name, PA_STREAM_PLAYBACK, "speech", sampleRate, channels, m_pulse);
        if (opened) {
            m_channels = channels;
            std::lock_guard lock(m_mutex);
            m_rate = sampleRate;
            m_written = 0;
            m_unheardAtWrite = 0;
            m_writtenAt = Clock::now();
        }
        return opened;
    }

    Result<void> write(const std::int16_t* samples, std::size_t frames) override
    {
        if (!m_pulse.stream)
            return Error::withDescription("sound server: not open");
        std::uint64_t generation;
        std::size_t piece;
        {
            std::lock_guard lock(m_mutex);
            // This is a snapshot of the abandon count. An abandonWrite() after this point changes
            // the count, so the loop then returns success with the rest of the write unsent.
            generation = m_abandoned;
            // For example, 44100 Hz gives pieces of 441 frames. Rates under 100 Hz still give one
            // frame per piece.
            piece = std::max<std::size_t>(1, m_rate / kPiecesPerSecond);
        }
        for (std::size_t done = 0; done < frames;) {
            {
                std::unique_lock lock(m_mutex);
                // Waits while writing is held; an abandon also ends the wait.
                m_resumed.wait(lock, [&] { return !m_held || m_abandoned != generation; });
                if (m_abandoned != generation)
                    return {};
            }
            const std::size_t count = std::min(piece, frames - done);
            int error = 0;
            // The offset and size are in samples (frames × channels); the size passed is in bytes.
            if (m_pulse.functions->simpleWrite(
                    m_pulse.stream, samples + done * m_channels, count * m_channels * sizeof(std::int16_t), &error)
                < 0)
                return pulseError(*m_pulse.functions, error);
            done += count;
            noteWritten(count);
        }
        return {};
    }

    void discard() override
    {
        if (!m_pulse.stream)
            return;
        m_pulse.functions->simpleFlush(m_pulse.stream, nullptr);
        std::lock_guard lock(m_mutex);
        // After a flush nothing is left unheard, so heard catches up with written, which is kept.
        m_unheardAtWrite = 0;
        m_writtenAt = Clock::now();
    }

    void drain() override
    {
        if (m_pulse.stream)
            m_pulse.functions->simpleDrain(m_pulse.stream, nullptr);
    }

    void close() override
    {
        closePulseStream(m_pulse);
        std::lock_guard lock(m_mutex);
        m_unheardAtWrite = 0;
    }

    std::optional<PlayingPosition> playingPosition() const override
    {
        std::lock_guard lock(m_mutex);
        // The server plays on from what it said at the last write.
        const double since = std::chrono::duration<double>(Clock::now() - m_writtenAt).count();
        // For example, 4410 frames unheard at 44100 Hz leave 2205 after 0.05 s; the result never
        // goes below zero.
        const double unheard = std::max(0.0, double(m_unheardAtWrite) - since * m_rate);
        // Capped at m_written so that heard never drops below zero.
        const auto waiting = std::min<std::uint64_t>(m_written, std::uint64_t(unheard));
        return PlayingPosition { m_written, m_written - waiting };
    }

    void holdWriting(bool held) override
    {
        std::lock_guard lock(m_mutex);
        m_held = held;
        m_resumed.notify_all();
    }

    void abandonWrite() override
    {
        std::lock_guard lock(m_mutex);
        ++m_abandoned;
        m_resumed.notify_all();
    }

private:
    using Clock = std::chrono::steady_clock;

    // Called on the writing thread after a piece went to the server: what the server
    // holds that has not been heard yet.
    void noteWritten(std::size_t frames)
    {
        int error = 0;
        const pa_usec_t latency = m_pulse.functions->simpleGetLatency(m_pulse.stream, &error);
        std::lock_guard lock(m_mutex);
        m_written += frames;
        // A latency of -1 is an error and is taken as nothing unheard. Otherwise, 100000 µs at
        // 44100 Hz becomes 4410 frames.
        m_unheardAtWrite = latency == pa_usec_t(-1) ? 0 : latency * m_rate / 1000000;
        m_writtenAt = Clock::now();
    }

    std::string m_name;
    PulseStream m_pulse;
    std::uint32_t m_channels { 1 };

    // Guarded by m_mutex: read by other threads while a write runs.
    mutable std::mutex m_mutex;
    std::condition_variable m_resumed;
    std::uint32_t m_rate { 0 };
    std::uint64_t m_written { 0 };
    std::uint64_t m_unheardAtWrite { 0 };
    Clock::time_point m_writtenAt { Clock::now() };
    bool m_held { false };
    std::uint64_t m_abandoned { 0 };
};

}

std::unique_ptr<AudioSink> makePulseAudioSink(const char* streamName)
{
    return std::make_unique<PulseAudioSink>(streamName);
}

}
