#pragma once

// AudioStreamer: plays one sound file from an http(s) URL while it downloads. One
// streamer serves one sound: it is made with its URL, started once, stopped and dropped;
// a replay makes a new one.
//
// start() detaches a download thread. That thread loads the URL on its own run loop,
// parses the bytes into packets, copies them into a ring of five 1024-byte buffers and
// hands each full buffer to an output audio queue. A buffer goes to the queue before it is
// full when the queue has nothing else to play: playback begins with the first packets
// that arrive, and a download that stalls does not hold back what it has delivered. When
// all five buffers are queued the download thread waits for the queue to play one (mutex
// + condition variable) rather than allocating more.
//
// "isPlaying" is observable: it turns on when the queue starts and off when the queue has
// stopped, whether the sound played out, was stopped, or failed. Observers are called on
// the thread that makes the change (the queue's callback thread, or the caller's thread
// for a stop before anything played), so they must hand their work to their own thread.
//
// The streamer keeps itself alive while its download thread runs; destroying the last
// outside reference to a streamer that still plays is safe, and nothing is reported
// to an observation that has been dropped. When its work is over the download thread
// hands its reference back to the run loop of the thread that called start(), which
// joins the thread before letting go: a streamer is released on its owner's thread and
// only after its threads have ended (the queue's thread ends inside the download
// thread's clean-up). The owner never waits on the network for that: the join happens
// once the download thread has nothing left to do but exit. A thread still running
// when the process ends is stopped and joined on the way out.

#include "platform/foundation/ObservableProperty.h"
#include "platform/net/URL.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::audio {
class AudioFileStream;
class AudioQueue;
struct AudioQueueBuffer;
struct AudioStreamPacketDescription;
}

namespace platform {
class RunLoop;
}

class AudioStreamer : public std::enable_shared_from_this<AudioStreamer> {
public:
    static constexpr int kNumAQBufs = 5;
    static constexpr std::uint32_t kAQBufSize = 1024;
    static constexpr std::uint32_t kAQMaxPacketDescs = 512;
    static constexpr std::uint32_t kReadChunkSize = 1024;
    static constexpr double kRunLoopSlice = 0.3;

    // Keeps the URL; nothing starts.
    static std::shared_ptr<AudioStreamer> initWithURL(const platform::net::URL& url);
    ~AudioStreamer();
    AudioStreamer(const AudioStreamer&) = delete;
    AudioStreamer& operator=(const AudioStreamer&) = delete;

    const platform::net::URL& url() const { return m_url; }

    // Detaches the download thread. A second call does nothing.
    void start();
    // Each acts only while playback is not finished. A pause before the first packets
    // reached the queue holds the start: the sound goes on loading, and resume() starts
    // it.
    void stop();
    void pause();
    void resume();

    bool isPlaying() const { return m_isPlaying.get(); }
    void setIsPlaying(bool playing) { m_isPlaying.set(playing); }
    // The observable "isPlaying" flag; keep the returned observation to stay subscribed.
    platform::ObservableProperty<bool>& isPlayingProperty() { return m_isPlaying; }

    // -1.0 when not playing; otherwise the queue's average power for one channel
    // (0.0 silence .. 1.0 full scale). A meter that cannot be read gives -1.0 too.
    float getAudioLevel();
    void enableAudioLevel();

    // The file type the parser is opened with, chosen by the URL path's extension
    // (exact, case-sensitive; MPEG layer 3 for anything unknown). A four-character code.
    static std::uint32_t fileTypeForURL(const platform::net::URL& url);

    bool isFinished() const;
    bool hasFailed() const;

private:
    explicit AudioStreamer(platform::net::URL url);

    class Download;
    friend class Download;

    static void downloadThreadMain(std::shared_ptr<AudioStreamer> self);
    void startInternal();
    void wakeDownloadLoop();
    void handlePropertyReady();
    void handlePackets(std::uint32_t numberBytes, std::uint32_t numberPackets, const void* data,
        const platform::audio::AudioStreamPacketDescription* packetDescriptions);
    void enqueueBuffer();
    bool queueIsDry() const;
    void handOverIfQueueIsDry();
    void handleBufferCompleted(platform::audio::AudioQueueBuffer* buffer);
    void handleRunningChanged();
    void handleBytes(const std::uint8_t* bytes, std::size_t length);
    void handleEnd();
    void playOut();
    bool startQueue();
    void handleError();
    void closeStream();
    void closeStreamFromAnyThread();
    void endBeforeStart();
    bool failStep(const char* what, std::int32_t status);

    platform::net::URL m_url;
    platform::ObservableProperty<bool> m_isPlaying { "isPlaying", false };

    std::unique_ptr<platform::audio::AudioFileStream> m_audioFileStream;
    std::shared_ptr<platform::audio::AudioQueue> m_audioQueue;
    std::array<platform::audio::AudioQueueBuffer*, kNumAQBufs> m_audioQueueBuffer {};
    std::unique_ptr<platform::audio::AudioStreamPacketDescription[]> m_packetDescs;
    std::uint32_t m_fillBufferIndex { 0 };
    std::uint32_t m_bytesFilled { 0 };
    std::uint32_t m_packetsFilled { 0 };
    // Frames of the encoder's priming still to leave out, taken by the first buffer queued.
    std::uint32_t m_primingFramesToTrim { 0 };
    std::array<bool, kNumAQBufs> m_inuse {};

    // Flags written and read by the three threads.
    std::atomic<bool> m_started { false };
    std::atomic<bool> m_failed { false };
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_discontinuous { false };
    std::atomic<bool> m_threadStarted { false };
    // Guarded by m_mutex2: a pause came before the queue started, a buffer waits in the
    // queue, the download ended while the start was held.
    bool m_pausedBeforeStart { false };
    bool m_hasQueuedBuffer { false };
    bool m_endWhilePaused { false };

    mutable std::mutex m_mutex; // guards m_inuse and the flags; m_cond wakes the filler
    std::condition_variable m_cond;
    std::mutex m_mutex2; // serialises the copy into a buffer with the queue's stop, pause and start

    // The download thread's entry among the process's streamer threads, and the run loop
    // that gets the streamer back when the thread is done.
    std::uint64_t m_threadSerial { 0 };
    std::weak_ptr<platform::RunLoop> m_ownerLoop;

    std::shared_ptr<Download> m_stream; // the download; cleared when closed (download thread only)
    std::weak_ptr<platform::RunLoop> m_downloadLoop;
    std::mutex m_loopMutex; // guards m_downloadLoop
};
