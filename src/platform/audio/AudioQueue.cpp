/*
 * Plays an output queue's buffers. Each AudioQueue owns an Engine whose worker thread, started by
 * newOutput, takes enqueued buffers in order and turns them into 16-bit samples: through an mpg123
 * decoder loaded on first use for layer III, or directly for PCM. The worker then applies trim and
 * volume, meters the samples and writes them to the sink before handing each buffer back through
 * the output callback. The public methods run on the caller's thread, change the engine's state
 * under its mutex and wake the worker. The worker drops the mutex around decoding, sink calls and
 * callbacks, so those callbacks can call back into the queue. An immediate stop moves queued
 * buffers to a dropped list that the worker hands back first, and disposal ends the worker, which
 * closes the sink last.
 */
#include "platform/audio/AudioQueue.h"

#include "platform/audio/AudioSink.h"
#include "platform/audio/QueueSupport.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SharedLibrary.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::audio {

namespace {

// The decoder library's functions, loaded when the first layer III buffer plays rather
// than when the program starts.
struct Mpg123Functions {
#if MPG123_API_VERSION < 46
    decltype(&::mpg123_init) init {};
#endif
    decltype(&::mpg123_new) create {};
    decltype(&::mpg123_delete) destroy {};
    decltype(&::mpg123_param) param {};
    decltype(&::mpg123_format_none) formatNone {};
    decltype(&::mpg123_format) format {};
    decltype(&::mpg123_open_feed) openFeed {};
    decltype(&::mpg123_feed) feed {};
    decltype(&::mpg123_read) read {};
    decltype(&::mpg123_getformat) getFormat {};
};

// Each TRY returns on the first symbol that cannot be resolved, so one missing function fails the
// whole binding and no decoder is made.
Result<void> bindMpg123(const SharedLibrary& library, Mpg123Functions& functions)
{
#if MPG123_API_VERSION < 46
    TRY(library.resolve(functions.init, TELLORA_SYMBOL(mpg123_init)));
#endif
    TRY(library.resolve(functions.create, TELLORA_SYMBOL(mpg123_new)));
    TRY(library.resolve(functions.destroy, TELLORA_SYMBOL(mpg123_delete)));
    TRY(library.resolve(functions.param, TELLORA_SYMBOL(mpg123_param)));
    TRY(library.resolve(functions.formatNone, TELLORA_SYMBOL(mpg123_format_none)));
    TRY(library.resolve(functions.format, TELLORA_SYMBOL(mpg123_format)));
    TRY(library.resolve(functions.openFeed, TELLORA_SYMBOL(mpg123_open_feed)));
    TRY(library.resolve(functions.feed, TELLORA_SYMBOL(mpg123_feed)));
    TRY(library.resolve(functions.read, TELLORA_SYMBOL(mpg123_read)));
    TRY(library.resolve(functions.getFormat, TELLORA_SYMBOL(mpg123_getformat)));
#if MPG123_API_VERSION < 46
    // Older decoders need their tables built once, before the first handle.
    functions.init();
#endif
    return {};
}

// Binds nothing at startup; bindMpg123 runs through this object when get() is first called from an
// Mp3Decoding constructor.
constinit LibraryFunctions<Mpg123Functions> mpg123Library(TELLORA_MPG123_SONAME, bindMpg123);

// Turns MPEG layer III packets into 16-bit samples; one decoder per queue, used only on
// the queue's callback thread.
class Mp3Decoding {
public:
    Mp3Decoding()
    {
        const auto& loaded = mpg123Library.get();
        // If loading failed, the handle stays null, so every later decode returns false and each
        // layer III buffer is logged and skipped without sound.
        if (!loaded) {
            platform::log("audio queue: " + loaded.error().localizedDescription());
            return;
        }
        m_functions = &*loaded;
        int error = MPG123_OK;
        m_handle = m_functions->create(nullptr, &error);
        if (!m_handle)
            return;
        // format_none clears every accepted output format. The loop then allows only signed
        // 16-bit, mono or stereo, at the nine MPEG layer III rates, so read always yields int16
        // samples.
        m_functions->param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        m_functions->formatNone(m_handle);
        static const long rates[] = { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
        for (long rate : rates)
            m_functions->format(m_handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        // Feed mode lets decode push each buffer's bytes in as they come. If it cannot be opened,
        // the handle is freed and nulled, which makes decode fail as for a missing library.
        if (m_functions->openFeed(m_handle) != MPG123_OK) {
            m_functions->destroy(m_handle);
            m_handle = nullptr;
        }
    }
    ~Mp3Decoding()
    {
        if (m_handle)
            m_functions->destroy(m_handle);
    }
    Mp3Decoding(const Mp3Decoding&) = delete;
    Mp3Decoding& operator=(const Mp3Decoding&) = delete;

    // Appends the samples that the bytes complete; a new format is reported through rate
    // and channels. False when the decoder cannot go on.
    bool decode(const std::uint8_t* bytes, std::size_t length, std::vector<std::int16_t>& out, long& rate, int& channels)
    {
        if (!m_handle)
            return false;
        // A length of zero skips feeding and only drains what the decoder already holds.
        if (length && m_functions->feed(m_handle, bytes, length) != MPG123_OK)
            return false;
        // A bounded number of rounds: every round either produces samples or ends.
        for (int round = 0; round < 4096; ++round) {
            // 8192 bytes is 4096 samples per read. A layer III frame of 1152 stereo frames (2304
            // samples) fits in one round.
            unsigned char chunk[8192];
            std::size_t done = 0;
            int status = m_functions->read(m_handle, chunk, sizeof chunk, &done);
            if (done) {
                auto samples = reinterpret_cast<const std::int16_t*>(chunk);
                out.insert(out.end(), samples, samples + done / sizeof(std::int16_t));
            }
            // The new rate and channel count go back to the caller through the out parameters. The
            // loop reads again because the format change itself may come with no samples.
            if (status == MPG123_NEW_FORMAT) {
                int encoding = 0;
                m_functions->getFormat(m_handle, &rate, &channels, &encoding);
                continue;
            }
            if (status == MPG123_NEED_MORE || status == MPG123_DONE)
                return true;
            // Any other non-OK status ends the call; only MPG123_ERR reports failure, and the
            // remaining statuses count as success.
            if (status != MPG123_OK)
                return status != MPG123_ERR ? true : false;
        }
        return true;
    }

private:
    const Mpg123Functions* m_functions { nullptr };
    mpg123_handle* m_handle { nullptr };
};

}

class AudioQueue::Engine : public QueueCore<AudioQueue>, public std::enable_shared_from_this<Engine> {
public:
    // QueueCore is given the channel count raised to at least 1, even though newOutput already
    // rejects zero channels.
    Engine(const AudioStreamBasicDescription& format, OutputCallback callback, std::unique_ptr<AudioSink> sink)
        : QueueCore(std::max<std::uint32_t>(format.mChannelsPerFrame, 1)),
          format(format),
          callback(std::move(callback)),
          sink(std::move(sink))
    {
    }

    void launch(AudioQueue* owner)
    {
        queue = owner;
        // The thread holds its own shared_ptr to the engine, so the engine outlives the AudioQueue
        // while run is still going, for example when dispose is called from a callback.
        worker = std::thread([self = shared_from_this()] { self->run(); });
    }

    void run();
    void process(AudioQueueBuffer* buffer);
    void writeSamples(std::vector<std::int16_t>& samples, std::uint32_t rate, std::uint32_t channels);

    AudioStreamBasicDescription format;
    OutputCallback callback;
    std::unique_ptr<AudioSink> sink;
    // Once an open fails, sinkFailed is never cleared, so the queue keeps metering and handing
    // buffers back but writes no more sound.
    bool sinkOpen { false };
    bool sinkFailed { false };
    // sinkRate and sinkChannels are the format the sink was opened with. A decoded format that
    // differs from them makes writeSamples reopen the sink.
    std::uint32_t sinkRate { 0 };
    std::uint32_t sinkChannels { 0 };
    std::unique_ptr<Mp3Decoding> decoder;
    // Kept across buffers, because the decoder reports a format only when it changes.
    long decodedRate { 0 };
    int decodedChannels { 0 };
    // Decoded frames still to be left out (the buffers' trims not yet taken).
    std::uint64_t framesToTrim { 0 };

    // Guarded by mutex, as the core's state.
    std::vector<AudioQueueBuffer*> dropped;
    bool paused { false };
    bool stopAtEnd { false };
    float volume { 1.0f };
    // The levels of the sound handed to a sink that knows what has been heard, a short
    // piece each, by the sink's frame count at the piece's end: the meter reads the piece
    // being heard, so the avatar's mouth moves with the voice and not ahead of it.
    struct HeardLevel {
        std::uint64_t end;
        std::vector<AudioQueueLevelMeterState> levels;
    };
    std::deque<HeardLevel> heardLevels;
    std::thread::id workerId;
};

void AudioQueue::Engine::run()
{
    std::unique_lock lock(mutex);
    workerId = std::this_thread::get_id();
    while (!disposed) {
        // Dropped buffers go back before anything else, so a stop is answered before new buffers
        // play. The sink's pending sound is discarded first.
        if (!dropped.empty()) {
            auto handBack = std::move(dropped);
            dropped.clear();
            // The mutex is released around sink calls and callbacks, because a callback may call
            // enqueueBuffer or stop, which lock the same mutex.
            lock.unlock();
            if (sink && sinkOpen)
                sink->discard();
            for (auto* buffer : handBack)
                callback(*queue, buffer);
            lock.lock();
            continue;
        }
        if (tellRunningListeners(lock))
            continue;
        // Only one buffer is taken per pass, so dropped buffers and listener notices are checked
        // between buffers.
        if (running && !paused && !buffers.queued.empty()) {
            AudioQueueBuffer* buffer = buffers.queued.front();
            buffers.queued.pop_front();
            lock.unlock();
            process(buffer);
            callback(*queue, buffer);
            lock.lock();
            continue;
        }
        // Stops at end only once the queue is empty, after the sink has played out what it holds.
        // A dispose during the drain wins, and running is then left as it is.
        if (running && !paused && stopAtEnd && buffers.queued.empty()) {
            stopAtEnd = false;
            lock.unlock();
            if (sink && sinkOpen)
                sink->drain();
            lock.lock();
            if (!disposed)
                setRunning(false);
            continue;
        }
        wake.wait(lock);
    }
    // After disposal the sink is closed outside the lock, and no callback follows.
    lock.unlock();
    if (sink && sinkOpen)
        sink->close();
    sinkOpen = false;
}

namespace {

// The meter follows what is heard in pieces this long.
constexpr std::uint32_t kMeterPiecesPerSecond = 100;

}

void AudioQueue::Engine::process(AudioQueueBuffer* buffer)
{
    std::vector<std::int16_t> samples;
    // For layer III these are fallbacks until the decoder reports its format. The sample rate is
    // truncated to whole hertz.
    std::uint32_t rate = std::uint32_t(format.mSampleRate);
    std::uint32_t channels = std::max<std::uint32_t>(format.mChannelsPerFrame, 1);
    if (format.mFormatID == kAudioFormatMPEGLayer3) {
        if (!decoder)
            decoder = std::make_unique<Mp3Decoding>();
        // A failed decode drops this buffer's samples, but the buffer still goes back through the
        // callback.
        if (!decoder->decode(buffer->storage.data(), buffer->mAudioDataByteSize, samples, decodedRate, decodedChannels)) {
            platform::log("audio queue: undecodable buffer skipped");
            samples.clear();
        }
        if (decodedRate > 0 && decodedChannels > 0) {
            rate = std::uint32_t(decodedRate);
            channels = std::uint32_t(decodedChannels);
        }
    } else {
        auto begin = reinterpret_cast<const std::int16_t*>(buffer->storage.data());
        // An odd trailing byte is ignored: a 1001-byte buffer gives 500 samples.
        samples.assign(begin, begin + buffer->mAudioDataByteSize / sizeof(std::int16_t));
    }
    // Trims add up and are taken from whatever samples come next. For example, with a trim of 1105
    // frames and a first layer III buffer that decodes to nothing, 1105 frames remain to trim. A
    // next buffer of 1152 stereo frames loses 1105 of them (2210 samples), leaving 47 frames and a
    // trim of 0.
    framesToTrim += buffer->trimFramesAtStart;
    if (framesToTrim) {
        const std::size_t cut = std::min<std::uint64_t>(framesToTrim, samples.size() / channels);
        samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(cut * channels));
        framesToTrim -= cut;
    }
    writeSamples(samples, rate, channels);
}

void AudioQueue::Engine::writeSamples(std::vector<std::int16_t>& samples, std::uint32_t rate, std::uint32_t channels)
{
    float gain;
    {
        // The volume is read once under the lock and applied without it.
        std::lock_guard lock(mutex);
        gain = volume;
    }
    if (gain != 1.0f) {
        for (auto& sample : samples)
            sample = std::int16_t(std::clamp(std::lround(sample * gain), -32768L, 32767L));
    }

    // The level of this buffer, for a sink that cannot say what has been heard.
    std::size_t frames = samples.size() / channels;
    auto levels = measureLevels(samples.data(), frames, channels);
    // An empty result leaves the previous meter value in place.
    if (!levels.empty()) {
        std::lock_guard lock(mutex);
        meter = std::move(levels);
    }

    // Empty buffers, for example one fully trimmed away or still held by the decoder, are metered
    // but not written.
    if (!sink || sinkFailed || !frames)
        return;
    if (sinkOpen && (rate != sinkRate || channels != sinkChannels)) {
        sink->close();
        sinkOpen = false;
    }
    if (!sinkOpen) {
        auto opened = sink->open(rate, channels);
        if (!opened) {
            platform::log("audio queue: " + opened.error().localizedDescription());
            sinkFailed = true;
            return;
        }
        sinkOpen = true;
        sinkRate = rate;
        sinkChannels = channels;
        std::lock_guard lock(mutex);
        // Pieces counted against the old sink's frame numbers no longer apply to the reopened
        // sink.
        heardLevels.clear();
    }
    if (auto position = sink->playingPosition()) {
        // At 48000 Hz a piece is 480 frames. A 1000-frame buffer makes pieces of 480, 480 and 40
        // frames, ending at written+480, written+960 and written+1000.
        const std::size_t piece = std::max<std::size_t>(1, rate / kMeterPiecesPerSecond);
        std::deque<HeardLevel> pieces;
        for (std::size_t start = 0; start < frames; start += piece) {
            const std::size_t count = std::min(piece, frames - start);
            pieces.push_back({ position->written + start + count, measureLevels(samples.data() + start * channels, count, channels) });
        }
        std::lock_guard lock(mutex);
        // Pieces already fully heard are dropped before the new ones are added, so the deque keeps
        // only sound not yet heard.
        while (!heardLevels.empty() && heardLevels.front().end <= position->heard)
            heardLevels.pop_front();
        heardLevels.insert(heardLevels.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    }
    // A failed write is only logged; the buffer still goes back and later buffers are still
    // written.
    auto written = sink->write(samples.data(), frames);
    if (!written)
        platform::log("audio queue: " + written.error().localizedDescription());
}

AudioQueue::AudioQueue(const AudioStreamBasicDescription& format, OutputCallback) : m_format(format)
{
}

AudioQueue::~AudioQueue()
{
    (void)dispose(true);
}

OSStatus AudioQueue::newOutput(
    const AudioStreamBasicDescription& format, OutputCallback callback, std::shared_ptr<AudioQueue>& out, std::unique_ptr<AudioSink> sink)
{
    out.reset();
    if (!callback)
        return kAudioParamError;
    // A format is accepted only as signed 16-bit PCM or as layer III, with a positive rate and 1
    // to 8 channels. For example, 24-bit PCM or 9 channels gives UnsupportedDataFormat, and out
    // stays empty.
    bool pcm = format.mFormatID == kAudioFormatLinearPCM && format.mBitsPerChannel == 16
        && (format.mFormatFlags & kLinearPCMFormatFlagIsSignedInteger);
    bool mp3 = format.mFormatID == kAudioFormatMPEGLayer3;
    if ((!pcm && !mp3) || format.mSampleRate <= 0 || format.mChannelsPerFrame == 0 || format.mChannelsPerFrame > 8)
        return kAudioFileStreamError_UnsupportedDataFormat;
    if (!sink)
        sink = makeOutputSink();
    std::shared_ptr<AudioQueue> queue(new AudioQueue(format, callback));
    queue->m_engine = std::make_shared<Engine>(format, std::move(callback), std::move(sink));
    // The worker starts here, before the caller gets the queue. It sleeps until start, because
    // nothing is queued or running yet.
    queue->m_engine->launch(queue.get());
    out = std::move(queue);
    return noErr;
}

OSStatus AudioQueue::allocateBuffer(std::uint32_t capacity, AudioQueueBuffer** out)
{
    if (!out || capacity == 0)
        return kAudioQueueErr_InvalidParameter;
    return m_engine->makeBuffer(capacity, out);
}

OSStatus AudioQueue::freeBuffer(AudioQueueBuffer* buffer)
{
    return m_engine->freeBuffer(buffer);
}

OSStatus AudioQueue::enqueueBuffer(AudioQueueBuffer* buffer, std::uint32_t numPacketDescs, const AudioStreamPacketDescription* descs)
{
    return enqueueBufferWithParameters(buffer, numPacketDescs, descs, 0);
}

OSStatus AudioQueue::enqueueBufferWithParameters(
    AudioQueueBuffer* buffer, std::uint32_t numPacketDescs, const AudioStreamPacketDescription* descs, std::uint32_t trimFramesAtStart)
{
    std::lock_guard lock(m_engine->mutex);
    Engine& e = *m_engine;
    if (e.disposed)
        return kAudioQueueErr_DisposalPending;
    // Checks run in a fixed order: foreign buffer, then empty, then over capacity or missing
    // descriptions, then already queued, so a foreign empty buffer reports InvalidBuffer.
    if (!e.buffers.isOwn(buffer))
        return kAudioQueueErr_InvalidBuffer;
    if (buffer->mAudioDataByteSize == 0)
        return kAudioQueueErr_BufferEmpty;
    if (buffer->mAudioDataByteSize > buffer->mAudioDataBytesCapacity || (numPacketDescs && !descs))
        return kAudioQueueErr_InvalidParameter;
    if (e.buffers.isQueued(buffer))
        return kAudioQueueErr_BufferInQueue;
    for (std::uint32_t i = 0; i < numPacketDescs; ++i) {
        // The sum is taken in 64 bits so a large size cannot wrap. For example, offset 100 with
        // size 50 in a 120-byte buffer gives 150 > 120 and is rejected.
        if (descs[i].mStartOffset < 0 || std::uint64_t(descs[i].mStartOffset) + descs[i].mDataByteSize > buffer->mAudioDataByteSize)
            return kAudioQueueErr_InvalidParameter;
    }
    // Nothing on the buffer is changed until every description has passed.
    buffer->packetDescriptions.assign(descs, descs + numPacketDescs);
    buffer->mPacketDescriptionCount = numPacketDescs;
    buffer->trimFramesAtStart = trimFramesAtStart;
    e.buffers.queued.push_back(buffer);
    e.wake.notify_all();
    return noErr;
}

OSStatus AudioQueue::start()
{
    std::lock_guard lock(m_engine->mutex);
    Engine& e = *m_engine;
    if (e.disposed)
        return kAudioQueueErr_DisposalPending;
    // Start also ends a pause, releasing the sink's held writing.
    e.paused = false;
    if (e.sink)
        e.sink->holdWriting(false);
    e.setRunning(true);
    e.wake.notify_all();
    return noErr;
}

OSStatus AudioQueue::pause()
{
    std::lock_guard lock(m_engine->mutex);
    if (m_engine->disposed)
        return kAudioQueueErr_DisposalPending;
    // Run stops taking new buffers while paused, and the sink is asked to hold its writing.
    m_engine->paused = true;
    if (m_engine->sink)
        m_engine->sink->holdWriting(true);
    return noErr;
}

OSStatus AudioQueue::stop(bool immediate)
{
    std::lock_guard lock(m_engine->mutex);
    Engine& e = *m_engine;
    if (e.disposed)
        return kAudioQueueErr_DisposalPending;
    if (!immediate) {
        // On a queue that is not running, a deferred stop marks nothing.
        if (e.running)
            e.stopAtEnd = true;
        e.wake.notify_all();
        return noErr;
    }
    // Queued buffers are moved rather than discarded, so the worker hands each one back through
    // the output callback.
    e.dropped.insert(e.dropped.end(), e.buffers.queued.begin(), e.buffers.queued.end());
    e.buffers.queued.clear();
    e.stopAtEnd = false;
    // Clearing paused and the sink's hold lets a later start play at once.
    e.paused = false;
    if (e.sink) {
        e.sink->abandonWrite();
        e.sink->holdWriting(false);
    }
    e.setRunning(false);
    e.wake.notify_all();
    return noErr;
}

OSStatus AudioQueue::flush()
{
    std::lock_guard lock(m_engine->mutex);
    return m_engine->disposed ? kAudioQueueErr_DisposalPending : noErr;
}

OSStatus AudioQueue::dispose(bool)
{
    if (!m_engine)
        return kAudioParamError;
    std::thread worker;
    {
        std::lock_guard lock(m_engine->mutex);
        if (m_engine->disposed)
            return noErr;
        if (m_engine->sink)
            m_engine->sink->abandonWrite();
        // Buffers waiting to be handed back are forgotten, since no callback may follow disposal.
        m_engine->dropped.clear();
        worker = m_engine->beginDisposal();
    }
    // From the queue's own callback the thread keeps the engine alive until it ends.
    endQueueThread(worker);
    return noErr;
}

OSStatus AudioQueue::addPropertyListener(FourCharCode propertyID, PropertyListener listener)
{
    return m_engine->addPropertyListener(propertyID, std::move(listener));
}

OSStatus AudioQueue::isRunning(bool& out) const
{
    return m_engine->isRunning(out);
}

OSStatus AudioQueue::setLevelMeteringEnabled(bool enabled)
{
    return m_engine->setLevelMeteringEnabled(enabled);
}

OSStatus AudioQueue::currentLevelMeter(std::vector<AudioQueueLevelMeterState>& out) const
{
    std::lock_guard lock(m_engine->mutex);
    if (OSStatus status = m_engine->meterUnreadable())
        return status;
    // A sink that gives no playing position leaves the meter at the level of the last written
    // buffer.
    auto position = m_engine->sink ? m_engine->sink->playingPosition() : std::nullopt;
    if (!position) {
        out = m_engine->meter;
        return noErr;
    }
    // The piece being heard now; silence once everything handed over has been heard.
    const auto& pieces = m_engine->heardLevels;
    // upper_bound finds the first piece ending after the heard frame, the one being heard. With
    // pieces ending at 480 and 960, heard frame 500 picks the second; heard frame 960 finds none
    // and reads silence.
    auto heard = std::upper_bound(pieces.begin(), pieces.end(), position->heard,
        [](std::uint64_t frame, const Engine::HeardLevel& piece) { return frame < piece.end; });
    // A piece measured with another channel count than the meter also reads as silence.
    if (heard != pieces.end() && heard->levels.size() == m_engine->meter.size())
        out = heard->levels;
    else
        out.assign(m_engine->meter.size(), {});
    return noErr;
}

OSStatus AudioQueue::currentLevelMeterDB(std::vector<AudioQueueLevelMeterState>& out) const
{
    OSStatus status = currentLevelMeter(out);
    if (status != noErr)
        return status;
    // Linear 0.5 gives about -6.02 dB. Values at or below 1e-6 read -120 dB, which is 20·log10 of
    // 1e-6.
    auto toDB = [](float linear) { return linear > 1e-6f ? 20.0f * std::log10(linear) : -120.0f; };
    for (auto& level : out) {
        level.mAveragePower = toDB(level.mAveragePower);
        level.mPeakPower = toDB(level.mPeakPower);
    }
    return noErr;
}

OSStatus AudioQueue::setVolume(float volume)
{
    // The negated test also rejects NaN, which fails both comparisons.
    if (!(volume >= 0.0f && volume <= 1.0f))
        return kAudioQueueErr_InvalidParameter;
    std::lock_guard lock(m_engine->mutex);
    if (m_engine->disposed)
        return kAudioQueueErr_DisposalPending;
    m_engine->volume = volume;
    return noErr;
}

OSStatus AudioQueue::setMagicCookie(const std::vector<std::uint8_t>&)
{
    // Layer III and linear PCM carry their setup in every packet; a cookie changes nothing.
    std::lock_guard lock(m_engine->mutex);
    return m_engine->disposed ? kAudioQueueErr_DisposalPending : noErr;
}

}
