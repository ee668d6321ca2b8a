#pragma once

// AudioSink: where an output audio queue's sound goes, as interleaved signed 16-bit
// samples. The queue opens its sink once the sound's rate and channels are known, writes
// to it from the queue's callback thread, and closes it when the queue is disposed.
//
//   PulseAudioSink  the desktop's sound server (for people), when one answers; it knows
//                   what has been heard of what it was given
//   NullSink        takes everything at once and keeps nothing
//   RecordingSink   keeps every sample for tests; writes can be held at a gate that the
//                   test opens a number of writes at a time, so a test decides when the
//                   queue gets past a buffer instead of waiting for real time to pass
//
// makeOutputSink() gives what the current factory makes: by default the sound server's
// sink when a server answers, otherwise the null sink. Tests install their own factory.

#include "platform/foundation/Result.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::audio {

// Where playing has got to, in frames since the sink opened: what was handed to the
// device and what of it a person has heard by now.
struct PlayingPosition {
    std::uint64_t written { 0 };
    std::uint64_t heard { 0 };
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) = 0;
    // Blocks as long as the device needs to take the samples (a real device plays them
    // at their pace); frames = samples per channel.
    virtual Result<void> write(const std::int16_t* samples, std::size_t frames) = 0;
    // Drops whatever is waiting to be played (a stop at once).
    virtual void discard() { }
    // Plays out what is waiting (the end of a sound).
    virtual void drain() { }
    virtual void close() = 0;
    // Where playing has got to; nothing from a sink without a clock of its own (what it
    // takes counts as heard when it is handed over). Safe from any thread.
    virtual std::optional<PlayingPosition> playingPosition() const { return std::nullopt; }
    // A sink that plays in real time hands a long write over in short pieces: while held,
    // it hands over nothing more, so a pause is heard at once and not after the whole
    // buffer. Abandoning ends the write in progress where it is (a stop at once). Both are
    // safe from any thread.
    virtual void holdWriting(bool held) { (void)held; }
    virtual void abandonWrite() { }
};

class NullSink final : public AudioSink {
public:
    Result<void> open(std::uint32_t, std::uint32_t) override { return {}; }
    Result<void> write(const std::int16_t*, std::size_t) override { return {}; }
    void close() override { }
};

class RecordingSink final : public AudioSink {
public:
    // What a test looks at; shared with the sink, so it outlives the queue.
    class Record {
    public:
        std::uint32_t sampleRate() const;
        std::uint32_t channels() const;
        std::vector<std::int16_t> samples() const;
        std::size_t writes() const;
        bool isOpen() const;
        bool wasClosed() const;
        std::size_t discards() const;

        // Holds every later write until allowWrites() lets it pass.
        void holdWrites();
        // Lets `count` more writes pass; a write waits at most `maxWaitSeconds` at the gate
        // before it fails, so a forgotten gate ends a test instead of hanging it.
        void allowWrites(std::size_t count);
        void releaseAll();
        // Waits (bounded) until `count` writes have arrived at the sink, passed or held.
        bool waitForWrites(std::size_t count, double maxWaitSeconds = 10.0) const;
        bool waitForHeldWrite(double maxWaitSeconds = 10.0) const;
        double maxWaitSeconds { 10.0 };

    private:
        friend class RecordingSink;
        mutable std::mutex m_mutex;
        mutable std::condition_variable m_changed;
        std::uint32_t m_sampleRate { 0 };
        std::uint32_t m_channels { 0 };
        std::vector<std::int16_t> m_samples;
        std::size_t m_writes { 0 };
        std::size_t m_arrived { 0 };
        std::size_t m_waiting { 0 };
        std::size_t m_discards { 0 };
        bool m_open { false };
        bool m_closed { false };
        bool m_gated { false };
        std::size_t m_allowed { 0 };
    };

    explicit RecordingSink(std::shared_ptr<Record> record) : m_record(std::move(record)) { }
    Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) override;
    Result<void> write(const std::int16_t* samples, std::size_t frames) override;
    void discard() override;
    void close() override;

private:
    std::shared_ptr<Record> m_record;
};

// The desktop sound server; open() fails when no server answers.
std::unique_ptr<AudioSink> makePulseAudioSink(const char* streamName);

using AudioSinkFactory = std::function<std::unique_ptr<AudioSink>()>;
// Installs a factory for the sinks of queues made from now on; nothing restores the
// default factory.
void setOutputSinkFactory(AudioSinkFactory factory);
std::unique_ptr<AudioSink> makeOutputSink();

}
