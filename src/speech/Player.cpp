/*
 * Plays a decoded sound through an output audio queue. playAudio_notify starts the decoder, reads
 * its format, creates the queue, passes the magic cookie, primes three buffers and starts the
 * queue. Queue callbacks are posted to the starting run loop and checked against a generation
 * number that _cleanup raises, so callbacks from a torn-down queue do nothing. fill keeps
 * re-enqueuing buffers until the decoder gives an empty one, a stop is requested or a step fails,
 * and isRunningChanged then sends the end code to the weakly held listener.
 */
#include "speech/Player.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

using namespace platform::audio;

namespace {

// The parameter the decoder is started with.
constexpr int kDecoderStartParameter = 500;

}

Player::~Player()
{
    _cleanup();
}

void Player::failStart(const char* message, OSStatus status, int code, bool cleanUp)
{
    // The status is turned into its unsigned 32-bit pattern before formatting, so a status of -50
    // is printed from 4294967246.
    platform::log(status ? platform::format(message, static_cast<long long>(std::uint32_t(status))) : std::string(message));
    if (cleanUp)
        _cleanup();
    notifyPlaybackCompletedWithCode(code);
}

void Player::playAudio_notify(std::shared_ptr<AudioDecoder> decoder, std::weak_ptr<PlayerListener> listener)
{
    platform::log("Starting playback");
    // Any earlier playback is torn down first, which frees its queue and buffers and leaves its
    // pending callbacks with a stale generation.
    _cleanup();
    m_decoder = std::move(decoder);
    m_target = std::move(listener);
    m_runLoop = platform::RunLoop::current();
    if (!m_decoder || !m_decoder->audioDecoderStart(kDecoderStartParameter))
        return failStart("Unable to start audio decoder", 0, 1, false);
    if (!m_decoder->audioDecoderGetStreamFormat(m_format))
        return failStart("Unable to get audio stream format", 0, 2, false);

    // This playback's generation number, which every posted callback compares against before
    // acting.
    const unsigned generation = ++m_queueGeneration;
    std::weak_ptr<Player> weak = weak_from_this();
    auto loop = m_runLoop;
    OSStatus status = AudioQueue::newOutput(
        m_format,
        [weak, loop, generation](AudioQueue&, AudioQueueBuffer* buffer) {
            // The buffer callback does no work itself: it posts fill to the run loop captured at
            // start and holds the player only weakly.
            loop->post([weak, generation, buffer] {
                auto self = weak.lock();
                if (self && self->m_queueGeneration == generation)
                    self->fill(buffer);
            });
        },
        m_queue);
    if (status != noErr)
        return failStart("Unable to create output audio queue: 0x%x", status, 3, true);

    auto cookie = m_decoder->audioDecoderGetMagicCookie();
    if (!cookie)
        return failStart("Unable to get magic cookie", 0, 4, true);
    // A missing cookie fails the start, while an empty cookie is simply not set.
    if (!cookie->empty() && m_queue->setMagicCookie(*cookie) != noErr)
        return failStart("Unable to set magic cookie", 0, 5, true);

    // Resetting m_stopped is required before priming, because fill returns at once unless
    // m_stopped is 0, and _cleanup has just set it to -1.
    m_stopped = 0;
    m_shouldStop = false;
    const std::uint32_t bufferSize = m_decoder->audioDecoderGetBufferSizeInBytes();
    for (auto& buffer : m_buffers) {
        status = m_queue->allocateBuffer(bufferSize, &buffer);
        if (status != noErr)
            return failStart("Unable to create audio buffer: 0x%x", status, 6, true);
        // If the sound ends within the first buffers, fill stops the queue and sets m_stopped to
        // 1, so the remaining buffers are allocated but left unfilled.
        fill(buffer);
    }
    status = m_queue->addPropertyListener(kAudioQueueProperty_IsRunning, [weak, loop, generation](AudioQueue&, FourCharCode) {
        loop->post([weak, generation] {
            auto self = weak.lock();
            if (self && self->m_queueGeneration == generation)
                self->isRunningChanged();
        });
    });
    if (status != noErr)
        return failStart("Unable to add audio queue property listener: 0x%x", status, 7, true);
    // Metering must be on for getAudioLevel to read levels.
    enableAudioLevel();
    status = m_queue->setVolume(1.0f);
    if (status != noErr)
        return failStart("Unable to set volume queue: 0x%x", status, 8, true);
    status = m_queue->start();
    if (status != noErr)
        return failStart("Unable to start audio queue: 0x%x", status, 8, true);
    platform::log("Started playback");
}

void Player::fill(AudioQueueBuffer* buffer)
{
    // After a stop or a failure, returned buffers are not refilled.
    if (m_stopped != 0 || !m_queue)
        return;
    // A requested pause or stop ends the feed here: the returned buffer is not refilled and the
    // state becomes 1.
    if (m_shouldStop) {
        platform::log("Stopping audio queue asap");
        m_queue->stop(false);
        m_stopped = 1;
        return;
    }
    std::uint32_t packets = 0;
    std::vector<AudioStreamPacketDescription> descriptions;
    if (!m_decoder->audioDecoderFillBuffer(*buffer, packets, descriptions)) {
        platform::log("Unable to fill audio buffer");
        m_stopped = -1;
        m_queue->stop(true);
        return;
    }
    // An empty buffer from the decoder marks the end of the sound.
    if (buffer->mAudioDataByteSize == 0) {
        platform::log("Done reading file, stopping audio queue asynchronously");
        m_queue->stop(false);
        m_stopped = 1;
        return;
    }
    OSStatus status
        = m_queue->enqueueBuffer(buffer, std::uint32_t(descriptions.size()), descriptions.empty() ? nullptr : descriptions.data());
    if (status != noErr) {
        platform::log(platform::format("Unable to enqueue next audio buffer: 0x%x", static_cast<long long>(std::uint32_t(status))));
        m_stopped = -2;
        m_queue->stop(true);
    }
}

void Player::isRunningChanged()
{
    if (!m_queue)
        return;
    bool running = false;
    // A failure recorded earlier (a negative state) is kept and is not overwritten by the running
    // flag.
    if (m_queue->isRunning(running) != noErr)
        m_stopped = -3;
    else if (m_stopped >= 0)
        m_stopped = running ? 0 : 1;
    if (m_stopped != 0) {
        platform::log("Playback stopped");
        // Here m_stopped is nonzero, so 1 reports 0 and any negative state reports 1; for example,
        // -2 after a failed enqueue reports 1.
        notifyPlaybackCompletedWithCode(m_stopped < 1 ? 1 : 0);
    }
}

void Player::pause()
{
    platform::log("Pausing playback");
    m_shouldStop = true;
    m_TTSispaused = true;
    if (m_queue)
        m_queue->pause();
}

void Player::resume()
{
    platform::log("Resuming playback");
    m_shouldStop = false;
    m_TTSispaused = false;
    if (m_queue)
        m_queue->start();
}

void Player::stop()
{
    platform::log("Stopping playback");
    m_shouldStop = true;
    m_TTSispaused = false;
    if (m_queue)
        m_queue->stop(false);
}

bool Player::isPlaying() const
{
    bool running = false;
    return m_queue && m_queue->isRunning(running) == noErr && running;
}

float Player::getAudioLevel() const
{
    std::vector<AudioQueueLevelMeterState> levels;
    // The value -120 is returned when there is no queue, the read fails or no channel level comes
    // back.
    if (!m_queue || m_queue->currentLevelMeterDB(levels) != noErr || levels.empty())
        return -120.0f;
    return levels[0].mAveragePower;
}

void Player::enableAudioLevel()
{
    if (m_queue)
        m_queue->setLevelMeteringEnabled(true);
}

void Player::_cleanup()
{
    platform::log("Cleaning up the player");
    m_decoder.reset();
    if (m_queue) {
        // The generation is raised before stopping, so callbacks posted during teardown are
        // ignored.
        ++m_queueGeneration;
        m_queue->stop(true);
        for (auto& buffer : m_buffers) {
            if (buffer)
                m_queue->freeBuffer(buffer);
            buffer = nullptr;
        }
        m_queue->dispose(true);
        m_queue.reset();
    }
    m_stopped = -1;
}

void Player::notifyPlaybackCompletedWithCode(int code)
{
    // A finished or failed playback is never left marked as paused.
    m_TTSispaused = false;
    if (auto target = m_target.lock())
        target->playbackCompletedWithCode(code);
}
