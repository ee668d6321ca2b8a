#pragma once

// AudioSource: where an input audio queue's sound comes from, as interleaved signed
// 16-bit samples. The queue opens its source when it starts, reads from it on the queue's
// capture thread and closes it when the queue is disposed.
//
//   PulseAudioSource  the desktop's sound server's record stream (the microphone);
//                     open() fails with the server's reason when there is no server or
//                     no input device
//   ScriptedSource    for tests: a read takes the samples a test has pushed and waits
//                     (bounded) until enough are there, as a device waits for sound
//
// makeInputSource() gives what the current factory makes: by default the sound server's
// source. Tests install their own factory.

#include "platform/foundation/Result.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::audio {

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) = 0;
    // Blocks until `frames` frames have been captured (frames = samples per channel).
    virtual Result<void> read(std::int16_t* samples, std::size_t frames) = 0;
    // Makes a waiting read, and every later one, give up soon, until resume(); safe from
    // any thread.
    virtual void interrupt() { }
    virtual void resume() { }
    virtual void close() = 0;
};

class ScriptedSource final : public AudioSource {
public:
    // What a test drives; shared with the source, so it outlives the queue.
    class Script {
    public:
        // The next open() fails with this text, as with no input device.
        void failOpen(std::string reason);
        void push(const std::vector<std::int16_t>& samples);
        // Reads fail from now on, as when the device goes away.
        void unplug();
        bool isOpen() const;
        bool wasClosed() const;
        std::uint32_t sampleRate() const;
        // Waits (bounded) until a read waits for more samples than are there.
        bool waitForStarvedRead(double maxWaitSeconds = 10.0) const;
        double maxWaitSeconds { 10.0 };

    private:
        friend class ScriptedSource;
        mutable std::mutex m_mutex;
        mutable std::condition_variable m_changed;
        std::string m_openFailure;
        std::deque<std::int16_t> m_samples;
        bool m_unplugged { false };
        bool m_open { false };
        bool m_closed { false };
        bool m_interrupted { false };
        std::size_t m_starved { 0 };
        std::uint32_t m_sampleRate { 0 };
    };

    explicit ScriptedSource(std::shared_ptr<Script> script) : m_script(std::move(script)) { }
    Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) override;
    Result<void> read(std::int16_t* samples, std::size_t frames) override;
    void interrupt() override;
    void resume() override;
    void close() override;

private:
    std::shared_ptr<Script> m_script;
    std::uint32_t m_channels { 1 };
};

std::unique_ptr<AudioSource> makePulseAudioSource(const char* streamName);

using AudioSourceFactory = std::function<std::unique_ptr<AudioSource>()>;
// Installs a factory for the sources of input queues made from now on; an empty factory
// restores the sound server's source.
void setInputSourceFactory(AudioSourceFactory factory);
std::unique_ptr<AudioSource> makeInputSource();

}
