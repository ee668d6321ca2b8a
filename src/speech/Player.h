#pragma once

// Player: plays a sound held in memory through an output audio queue fed by an audio
// decoder, three buffers in turn. The queue's callbacks are served on the run loop that
// started the playback. Report codes to the listener: 1-8 a step of the start failed
// (decoder, format, queue, cookie, cookie, buffers, listener, volume or start); at the
// end 0 when the sound played out or was stopped, 1 when filling or queueing failed.
//
// `stopped`: -1 idle or failed to fill, 0 playing, 1 stopping normally, -2 enqueue
// failed, -3 the running state could not be read.

#include "speech/AudioDecoder.h"

#include "platform/audio/AudioQueue.h"

#include <array>
#include <memory>

namespace platform {
class RunLoop;
}

class PlayerListener {
public:
    virtual ~PlayerListener() = default;
    virtual void playbackCompletedWithCode(int code) = 0;
};

class Player : public std::enable_shared_from_this<Player> {
public:
    static constexpr int kBufferCount = 3;

    static std::shared_ptr<Player> create() { return std::shared_ptr<Player>(new Player()); }
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void playAudio_notify(std::shared_ptr<AudioDecoder> decoder, std::weak_ptr<PlayerListener> listener);
    void pause();
    void resume();
    void stop();

    bool isPlaying() const;
    // The queue's level in decibels (average power of the first channel).
    float getAudioLevel() const;
    void enableAudioLevel();
    bool TTSisPaused() const { return m_TTSispaused; }
    int stoppedCode() const { return m_stopped; }

private:
    Player() = default;
    void fill(platform::audio::AudioQueueBuffer* buffer);
    void isRunningChanged();
    void _cleanup();
    void notifyPlaybackCompletedWithCode(int code);
    void failStart(const char* message, platform::audio::OSStatus status, int code, bool cleanUp);

    std::weak_ptr<PlayerListener> m_target;
    std::shared_ptr<platform::audio::AudioQueue> m_queue;
    std::array<platform::audio::AudioQueueBuffer*, kBufferCount> m_buffers {};
    std::shared_ptr<AudioDecoder> m_decoder;
    platform::audio::AudioStreamBasicDescription m_format;
    std::shared_ptr<platform::RunLoop> m_runLoop;
    // Calls posted for an earlier queue find a different number here and do nothing.
    unsigned m_queueGeneration { 0 };
    int m_stopped { -1 };
    bool m_shouldStop { false };
    bool m_TTSispaused { false };
};
