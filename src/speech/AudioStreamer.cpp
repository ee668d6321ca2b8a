#include "speech/AudioStreamer.h"

#include "speech/LocalSpeechService.h"
#include "speech/SpeechPlatform.h"

#include "platform/audio/AudioFileStream.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using namespace platform::audio;

// The download: a URL connection on the download thread's run loop whose events play the
// part of the read stream's "bytes available", "end encountered" and "error occurred".
class AudioStreamer::Download final : public platform::net::URLConnectionDelegate {
public:
    explicit Download(AudioStreamer& streamer) : m_streamer(streamer) { }

    bool open(const platform::net::URL& url, const std::shared_ptr<Download>& self)
    {
        platform::net::URLRequest request(url);
        request.setHTTPMethod("GET");
        request.setMaximumBodyLength(SpeechPlatform::kMaxSoundBytes);
        LocalSpeechService::authorize(request);
        m_connection = platform::net::URLConnection::create(request, self);
        return m_connection != nullptr;
    }

    void close()
    {
        if (m_connection)
            m_connection->cancel();
        m_connection.reset();
    }

    void didReceiveData(platform::net::URLConnection&, platform::Data&& data) override
    {
        // Parsed in read-sized pieces, as a read stream would hand them over.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        for (std::size_t offset = 0; offset < data.size() && m_connection; offset += kReadChunkSize)
            m_streamer.handleBytes(bytes + offset, std::min<std::size_t>(kReadChunkSize, data.size() - offset));
    }
    void didFinishLoading(platform::net::URLConnection&) override { m_streamer.handleEnd(); }
    void didFailWithError(platform::net::URLConnection&, const platform::Error&) override { m_streamer.handleError(); }

private:
    // The streamer owns this download and outlives it: the download thread holds the
    // streamer until it has closed the stream.
    AudioStreamer& m_streamer;
    std::shared_ptr<platform::net::URLConnection> m_connection;
};

namespace {

// Every streamer's download thread, until it has been joined. A thread is joined on its
// owner's run loop once it has handed its streamer back; what is still running when the
// process ends is stopped and joined then, so that no thread outlives the process's own
// clean-up. The table itself is never destroyed: a join may still be asked for while
// the process ends.
class DownloadThreads {
public:
    static DownloadThreads& shared()
    {
        static auto* threads = new DownloadThreads;
        static ExitJoin joinOnExit;
        return *threads;
    }

    // Runs `body` on a new thread registered under a fresh serial (0 when the thread
    // could not start).
    std::uint64_t start(std::weak_ptr<AudioStreamer> streamer, std::function<void()> body)
    {
        // The lock is held while the thread starts, so its handle is stored before
        // anyone can ask for it.
        std::lock_guard lock(m_mutex);
        try {
            std::uint64_t serial = ++m_lastSerial;
            m_entries.emplace(serial, Entry { std::move(streamer), std::thread(std::move(body)) });
            return serial;
        } catch (const std::system_error& error) {
            platform::log(std::string("AudioStreamer: the download thread could not start: ") + error.what());
            return 0;
        }
    }

    // Waits for the thread to end. On the thread itself nothing happens: it is joined
    // when the process ends.
    void join(std::uint64_t serial)
    {
        std::thread thread;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(serial);
            if (it == m_entries.end() || it->second.thread.get_id() == std::this_thread::get_id())
                return;
            thread = std::move(it->second.thread);
            m_entries.erase(it);
        }
        if (thread.joinable())
            thread.join();
    }

private:
    struct Entry {
        std::weak_ptr<AudioStreamer> streamer;
        std::thread thread;
    };

    struct ExitJoin {
        ~ExitJoin() { DownloadThreads::shared().stopAndJoinAll(); }
    };

    void stopAndJoinAll()
    {
        std::vector<std::uint64_t> serials;
        std::vector<std::shared_ptr<AudioStreamer>> running;
        {
            std::lock_guard lock(m_mutex);
            for (auto& [serial, entry] : m_entries) {
                serials.push_back(serial);
                if (auto streamer = entry.streamer.lock())
                    running.push_back(std::move(streamer));
            }
        }
        for (auto& streamer : running)
            streamer->stop();
        running.clear();
        for (auto serial : serials)
            join(serial);
    }

    std::mutex m_mutex;
    std::uint64_t m_lastSerial { 0 };
    std::map<std::uint64_t, Entry> m_entries;
};

}

std::shared_ptr<AudioStreamer> AudioStreamer::initWithURL(const platform::net::URL& url)
{
    return std::shared_ptr<AudioStreamer>(new AudioStreamer(url));
}

AudioStreamer::AudioStreamer(platform::net::URL url)
    : m_url(std::move(url)),
      m_packetDescs(new AudioStreamPacketDescription[kAQMaxPacketDescs])
{
}

AudioStreamer::~AudioStreamer()
{
    if (m_threadSerial)
        DownloadThreads::shared().join(m_threadSerial);
    if (m_audioQueue)
        (void)m_audioQueue->dispose(true);
}

std::uint32_t AudioStreamer::fileTypeForURL(const platform::net::URL& url)
{
    std::string extension = url.pathExtension();
    if (extension == "mp3" || extension == "swf")
        return kAudioFileMP3Type;
    if (extension == "wav")
        return kAudioFileWAVEType;
    if (extension == "aifc")
        return kAudioFileAIFCType;
    if (extension == "aiff")
        return kAudioFileAIFFType;
    if (extension == "m4a")
        return kAudioFileM4AType;
    if (extension == "mp4")
        return kAudioFileMPEG4Type;
    if (extension == "caf")
        return kAudioFileCAFType;
    if (extension == "aac")
        return kAudioFileAAC_ADTSType;
    return kAudioFileMP3Type;
}

bool AudioStreamer::isFinished() const
{
    return m_finished;
}

bool AudioStreamer::hasFailed() const
{
    return m_failed;
}

bool AudioStreamer::failStep(const char* what, std::int32_t status)
{
    if (status == noErr)
        return false;
    platform::log(statusLine(what, status));
    m_failed = true;
    return true;
}

void AudioStreamer::start()
{
    if (m_threadStarted.exchange(true))
        return;
    m_ownerLoop = platform::RunLoop::current();
    // The thread keeps the streamer alive until it has cleaned up.
    m_threadSerial
        = DownloadThreads::shared().start(weak_from_this(), [self = shared_from_this()]() mutable { downloadThreadMain(std::move(self)); });
    if (!m_threadSerial)
        endBeforeStart();
}

void AudioStreamer::downloadThreadMain(std::shared_ptr<AudioStreamer> self)
{
    ::pthread_setname_np(::pthread_self(), "AudioStreamer");
    self->startInternal();
    // Back to the owner's thread, which joins this one before it lets go. Without that
    // loop the reference is dropped here, and the thread is joined when the process ends.
    if (auto owner = self->m_ownerLoop.lock()) {
        const std::uint64_t serial = self->m_threadSerial;
        owner->post([self = std::move(self), serial]() mutable {
            DownloadThreads::shared().join(serial);
            self.reset();
        });
    }
}

void AudioStreamer::wakeDownloadLoop()
{
    std::shared_ptr<platform::RunLoop> loop;
    {
        std::lock_guard lock(m_loopMutex);
        loop = m_downloadLoop.lock();
    }
    // The loop looks at the flags at once instead of at the end of its slice.
    if (loop)
        loop->post([weak = std::weak_ptr<platform::RunLoop>(loop)] {
            if (auto l = weak.lock())
                l->stop();
        });
}

void AudioStreamer::startInternal()
{
    auto& session = AudioSession::shared();
    (void)session.initialize([](InterruptionState) {});
    (void)session.setCategory(kAudioSessionCategory_MediaPlayback);
    (void)session.setActive(true);

    auto loop = platform::RunLoop::current();
    {
        std::lock_guard lock(m_loopMutex);
        m_downloadLoop = loop;
    }

    OSStatus status = AudioFileStream::open(
        fileTypeForURL(m_url),
        [this](AudioFileStream&, FourCharCode property) {
            if (property == kAudioFileStreamProperty_ReadyToProducePackets)
                handlePropertyReady();
        },
        [this](std::uint32_t bytes, std::uint32_t packets, const void* data, const AudioStreamPacketDescription* descs) {
            handlePackets(bytes, packets, data, descs);
        },
        m_audioFileStream);
    if (status != noErr) {
        platform::log(statusLine("AudioFileStreamOpen", status));
        m_failed = true;
    }

    // A stop that came before the download thread got here ends it at once.
    if (!m_failed && !m_finished) {
        auto download = std::make_shared<Download>(*this);
        m_stream = download;
        if (!download->open(m_url, download)) {
            platform::log("AudioStreamer: the sound's URL cannot be loaded");
            m_stream.reset();
            m_failed = true;
        }
    }

    // Keeps the run loop waiting its slice after the download has ended instead of
    // returning at once for want of sources.
    platform::Timer keepAlive;
    keepAlive.start(3600.0, platform::RunLoop::Repeats::Yes, [] {});

    if (!m_failed) {
        enableAudioLevel();
        for (;;) {
            loop->runMode(platform::kDefaultRunLoopMode, platform::Clock::current().now() + kRunLoopSlice);
            if (m_audioQueue) {
                OSStatus meter = m_audioQueue->setLevelMeteringEnabled(true);
                if (meter != noErr && !m_finished)
                    platform::log("Audio Levels Enable Error");
            }
            if (m_failed)
                break;
            if (isPlaying())
                continue;
            if (m_finished)
                break;
        }
    }
    if (m_failed)
        stop();

    closeStream();
    {
        std::lock_guard lock(m_loopMutex);
        m_downloadLoop.reset();
    }
    if (m_audioFileStream) {
        OSStatus closed = m_audioFileStream->close();
        if (closed != noErr)
            platform::log(statusLine("AudioFileStreamClose", closed));
    }
    if (m_audioQueue) {
        OSStatus disposed = m_audioQueue->dispose(true);
        if (disposed != noErr)
            platform::log(statusLine("AudioQueueDispose", disposed));
    }
}

void AudioStreamer::handlePropertyReady()
{
    m_discontinuous = true;

    AudioStreamBasicDescription format;
    if (failStep("get kAudioFileStreamProperty_DataFormat", m_audioFileStream->dataFormat(format)))
        return;

    std::shared_ptr<AudioQueue> queue;
    OSStatus status = AudioQueue::newOutput(
        format, [this](AudioQueue&, AudioQueueBuffer* buffer) { handleBufferCompleted(buffer); }, queue);
    if (status != noErr) {
        platform::log(statusLine("AudioQueueNewOutput", status));
        m_failed = true;
        return;
    }
    {
        std::lock_guard lock(m_mutex2);
        m_audioQueue = queue;
    }
    if (failStep("AudioQueueAddPropertyListener",
            queue->addPropertyListener(kAudioQueueProperty_IsRunning, [this](AudioQueue&, FourCharCode) { handleRunningChanged(); })))
        return;
    for (auto& buffer : m_audioQueueBuffer) {
        if (failStep("AudioQueueAllocateBuffer", queue->allocateBuffer(kAQBufSize, &buffer)))
            return;
    }
    // The silence the encoder put in front of the voice is left out of the first buffer.
    AudioFilePacketTableInfo packetTable;
    m_primingFramesToTrim
        = m_audioFileStream->packetTableInfo(packetTable) == noErr ? std::uint32_t(std::max(0, packetTable.mPrimingFrames)) : 0;
    std::vector<std::uint8_t> cookie;
    if (m_audioFileStream->magicCookie(cookie) == noErr && !cookie.empty()) {
        OSStatus set = queue->setMagicCookie(cookie);
        if (set != noErr)
            platform::log(statusLine("set kAudioQueueProperty_MagicCookie", set));
    }
    enableAudioLevel();
}

void AudioStreamer::handlePackets(
    std::uint32_t numberBytes, std::uint32_t numberPackets, const void* data, const AudioStreamPacketDescription* packetDescriptions)
{
    m_discontinuous = false;
    if (!m_audioQueue || m_failed)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);

    if (packetDescriptions) {
        for (std::uint32_t i = 0; i < numberPackets && !m_finished && !m_failed; ++i) {
            const auto& desc = packetDescriptions[i];
            std::uint32_t size = desc.mDataByteSize;
            // A packet that no buffer can hold cannot be played: the sound is refused.
            if (size > kAQBufSize || desc.mStartOffset < 0 || std::uint64_t(desc.mStartOffset) + size > numberBytes) {
                platform::log("AudioStreamer: packet larger than a queue buffer");
                m_failed = true;
                return;
            }
            if (kAQBufSize - m_bytesFilled < size) {
                enqueueBuffer();
                if (m_failed || m_finished)
                    return;
            }
            {
                std::lock_guard lock(m_mutex2);
                if (m_finished)
                    return;
                std::memcpy(static_cast<std::uint8_t*>(m_audioQueueBuffer[m_fillBufferIndex]->mAudioData) + m_bytesFilled,
                    bytes + desc.mStartOffset, size);
                m_packetDescs[m_packetsFilled] = desc;
                m_packetDescs[m_packetsFilled].mStartOffset = m_bytesFilled;
                m_bytesFilled += size;
                m_packetsFilled += 1;
            }
            if (m_packetsFilled >= kAQMaxPacketDescs)
                enqueueBuffer();
        }
        handOverIfQueueIsDry();
        return;
    }

    std::uint32_t offset = 0;
    while (offset < numberBytes && !m_finished && !m_failed) {
        std::uint32_t remaining = numberBytes - offset;
        if (remaining > kAQBufSize - m_bytesFilled && m_bytesFilled > 0) {
            enqueueBuffer();
            if (m_failed || m_finished)
                return;
        }
        std::lock_guard lock(m_mutex2);
        if (m_finished)
            return;
        std::uint32_t copy = std::min(remaining, kAQBufSize - m_bytesFilled);
        std::memcpy(static_cast<std::uint8_t*>(m_audioQueueBuffer[m_fillBufferIndex]->mAudioData) + m_bytesFilled, bytes + offset, copy);
        m_bytesFilled += copy;
        offset += copy;
    }
    handOverIfQueueIsDry();
}

bool AudioStreamer::queueIsDry() const
{
    std::lock_guard lock(m_mutex);
    return std::none_of(m_inuse.begin(), m_inuse.end(), [](bool inuse) { return inuse; });
}

void AudioStreamer::handOverIfQueueIsDry()
{
    // Waiting for a full buffer would keep the first sound (or the sound after a stall in
    // the download) back while the queue has nothing to play: what has arrived plays now,
    // and the buffers filled behind it while it plays are full ones again.
    if (m_bytesFilled == 0 || !m_audioQueue || m_failed || m_finished || !queueIsDry())
        return;
    enqueueBuffer();
}

void AudioStreamer::enqueueBuffer()
{
    {
        std::lock_guard lock(m_mutex);
        m_inuse[m_fillBufferIndex] = true;
    }
    AudioQueueBuffer* buffer = m_audioQueueBuffer[m_fillBufferIndex];
    buffer->mAudioDataByteSize = m_bytesFilled;
    OSStatus status = m_audioQueue->enqueueBufferWithParameters(
        buffer, m_packetsFilled, m_packetsFilled ? m_packetDescs.get() : nullptr, std::exchange(m_primingFramesToTrim, 0));
    if (status != noErr) {
        platform::log(statusLine("AudioQueueEnqueueBuffer", status));
        m_failed = true;
        return;
    }
    {
        // A pause that came before the sound holds the start until resume().
        std::lock_guard lock(m_mutex2);
        m_hasQueuedBuffer = true;
        if (!m_started && !m_pausedBeforeStart && !startQueue())
            return;
    }
    m_fillBufferIndex = (m_fillBufferIndex + 1) % kNumAQBufs;
    m_bytesFilled = 0;
    m_packetsFilled = 0;

    std::unique_lock lock(m_mutex);
    m_cond.wait(lock, [&] { return !m_inuse[m_fillBufferIndex] || m_finished || m_failed; });
}

void AudioStreamer::handleBufferCompleted(AudioQueueBuffer* buffer)
{
    auto it = std::find(m_audioQueueBuffer.begin(), m_audioQueueBuffer.end(), buffer);
    if (it == m_audioQueueBuffer.end())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_inuse[std::size_t(it - m_audioQueueBuffer.begin())] = false;
        m_cond.notify_all();
        if (m_finished || std::any_of(m_inuse.begin(), m_inuse.end(), [](bool inuse) { return inuse; }))
            return;
    }
    // The queue has played everything it was given: the part-filled buffer goes to it now
    // rather than when the next bytes arrive. The buffer is the download thread's, so that
    // thread hands it over.
    std::shared_ptr<platform::RunLoop> loop;
    {
        std::lock_guard lock(m_loopMutex);
        loop = m_downloadLoop.lock();
    }
    if (loop)
        loop->post([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->handOverIfQueueIsDry();
        });
}

void AudioStreamer::handleRunningChanged()
{
    if (isPlaying()) {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            m_cond.notify_all();
        }
        setIsPlaying(false);
        (void)AudioSession::shared().setActive(false);
        wakeDownloadLoop();
        return;
    }
    setIsPlaying(true);
    if (m_finished)
        setIsPlaying(false);
}

void AudioStreamer::handleBytes(const std::uint8_t* bytes, std::size_t length)
{
    if (m_failed || m_finished || !m_audioFileStream)
        return;
    OSStatus status = m_audioFileStream->parseBytes(bytes, length, m_discontinuous ? kAudioFileStreamParseFlag_Discontinuity : 0);
    if (status != noErr) {
        platform::log(statusLine("AudioFileStreamParseBytes", status));
        m_failed = true;
    }
}

void AudioStreamer::handleEnd()
{
    if (m_failed || m_finished)
        return;
    if (m_bytesFilled && m_audioQueue)
        enqueueBuffer();
    if (m_failed || m_finished)
        return;
    {
        std::lock_guard lock(m_mutex2);
        if (!m_started && m_hasQueuedBuffer && m_pausedBeforeStart) {
            // Held by a pause: it plays out once resumed.
            m_endWhilePaused = true;
            closeStream();
            return;
        }
    }
    if (!m_started) {
        m_failed = true;
        return;
    }
    playOut();
}

void AudioStreamer::playOut()
{
    OSStatus status = m_audioQueue->flush();
    if (status != noErr) {
        platform::log(statusLine("AudioQueueFlush", status));
        return;
    }
    status = m_audioQueue->stop(false);
    if (status != noErr) {
        platform::log(statusLine("AudioQueueStop", status));
        return;
    }
    closeStreamFromAnyThread();
}

bool AudioStreamer::startQueue()
{
    // Started before the queue is: its thread may report it running, and the sound be heard,
    // before start() returns here.
    m_started = true;
    OSStatus status = m_audioQueue->start();
    if (status != noErr) {
        platform::log(statusLine("AudioQueueStart", status));
        m_started = false;
        m_failed = true;
        return false;
    }
    return true;
}

void AudioStreamer::handleError()
{
    m_failed = true;
}

void AudioStreamer::closeStream()
{
    if (m_stream) {
        m_stream->close();
        m_stream.reset();
    }
}

void AudioStreamer::closeStreamFromAnyThread()
{
    std::shared_ptr<platform::RunLoop> loop;
    {
        std::lock_guard lock(m_loopMutex);
        loop = m_downloadLoop.lock();
    }
    if (!loop)
        return;
    if (loop == platform::RunLoop::current()) {
        closeStream();
        return;
    }
    // The stream lives on the download thread; that thread closes it. The streamer
    // stays alive until the download thread has cleaned up, and the loop runs this
    // before it does.
    loop->post([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->closeStream();
    });
}

void AudioStreamer::endBeforeStart()
{
    m_finished = true;
    {
        std::lock_guard lock(m_mutex);
        m_cond.notify_all();
    }
    setIsPlaying(true);
    setIsPlaying(false);
}

void AudioStreamer::stop()
{
    closeStreamFromAnyThread();
    if (m_finished)
        return;
    bool started = false;
    {
        // Asked under the lock the queue is started under: a stop that comes while the queue
        // starts waits for the start and stops the started queue, instead of taking the sound
        // for one that never started (and reporting a second start).
        std::lock_guard lock(m_mutex2);
        started = m_started;
        if (started) {
            m_finished = true;
            (void)m_audioQueue->stop(true);
        }
    }
    if (started) {
        std::lock_guard lock(m_mutex);
        m_cond.notify_all();
        return;
    }
    endBeforeStart();
    wakeDownloadLoop();
}

void AudioStreamer::pause()
{
    if (m_finished)
        return;
    {
        std::lock_guard lock(m_mutex2);
        if (!m_started) {
            // Nothing plays yet: the sound goes on loading and waits for resume().
            m_pausedBeforeStart = true;
            return;
        }
        OSStatus status = m_audioQueue->pause();
        if (status != noErr)
            platform::log(statusLine("AudioQueuePause", status));
    }
    std::lock_guard lock(m_mutex);
    m_cond.notify_all();
}

void AudioStreamer::resume()
{
    if (m_finished)
        return;
    {
        std::lock_guard lock(m_mutex2);
        if (!m_started) {
            m_pausedBeforeStart = false;
            // Buffers already wait in the queue: start it now, and let it play out when the
            // download has already ended.
            if (m_hasQueuedBuffer && startQueue() && m_endWhilePaused)
                playOut();
            return;
        }
        OSStatus status = m_audioQueue->start();
        if (status != noErr)
            platform::log(statusLine("AudioQueueStart", status));
    }
    std::lock_guard lock(m_mutex);
    m_cond.notify_all();
}

float AudioStreamer::getAudioLevel()
{
    if (!isPlaying() || !m_started)
        return -1.0f;
    std::vector<AudioQueueLevelMeterState> levels;
    if (m_audioQueue->currentLevelMeter(levels) != noErr || levels.empty()) {
        platform::log("Audio Levels Error");
        return -1.0f;
    }
    return levels[0].mAveragePower;
}

void AudioStreamer::enableAudioLevel()
{
    if (!m_audioQueue)
        return;
    OSStatus status = m_audioQueue->setLevelMeteringEnabled(true);
    if (status != noErr)
        platform::log(statusLine("set kAudioQueueProperty_EnableLevelMetering", status));
}
