/*
 * Captures microphone sound through one audio input queue and hands each filled buffer to a
 * listener, and while a recording runs, to an encoder. The queue's callbacks are posted to the run
 * loop that called startListening and dropped unless their generation matches m_queueGeneration,
 * so a disposed queue's late callbacks do nothing. startListening must come before
 * startRecording_target, which refuses when not listening. Stop requests only set flags that the
 * next filled buffer acts on. The queue stopping then reaches isRunningChanged and
 * listeningStoppedWithCode, which also ends any recording still running. In m_stoppedListening and
 * m_stoppedRecording, 0 means running, negative means a normal end, and positive is an error code.
 */
#include "speech/Recorder.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

using namespace platform::audio;

namespace {

// The status is printed as its unsigned 32-bit pattern, so a negative status shows as full hex.
void logRecorderStatus(const char* text, OSStatus status)
{
    platform::log(platform::format(text, static_cast<long long>(std::uint32_t(status))));
}

// The size of the one input buffer: 100 ms of sound rounded down to whole packets, or one
// packet when that is none. A packet size of 0 counts as one sample.
// A filled buffer comes back to the queue only once the run loop has handled it. With one
// buffer, a turn longer than a buffer's 100 ms holds the capture up and the recording falls
// behind the microphone; with a second's worth in the queue the capture goes on, and a
// slow turn handles all that was filled meanwhile.
constexpr int kBuffersInQueue = 10;

// Two bytes per sample, for 16-bit mono. Example: 16000 Hz with 160-sample packets gives 1600
// samples and 3200 bytes, while 5 Hz with 1-sample packets gives 0 samples, raised to 1, so 2
// bytes.
std::uint32_t inputBufferBytes(std::uint32_t sampleRate, std::uint32_t packetSize)
{
    const std::uint32_t packet = packetSize ? packetSize : 1;
    std::uint32_t samples = sampleRate / 10 / packet * packet;
    if (samples == 0)
        samples = packet;
    return 2 * samples;
}

}

Recorder::Recorder(std::shared_ptr<AudioEncoder> encoder) : m_encoder(std::move(encoder))
{
}

Recorder::~Recorder()
{
    cleanup();
}

void Recorder::cleanup()
{
    // The generation is bumped before disposal, so buffers and running changes already posted for
    // this queue are dropped when they arrive.
    ++m_queueGeneration;
    if (m_queue) {
        m_queue->dispose(true);
        m_queue.reset();
    }
}

void Recorder::startListening(std::weak_ptr<RecorderListener> listener)
{
    cleanup();
    m_listener = std::move(listener);
    m_listeningRunLoop = platform::RunLoop::current();
    m_deviceError.clear();

    const std::uint32_t sampleRate = m_encoder ? m_encoder->audioEncoderInputSampleRate() : 0;
    const std::uint32_t packetSize = m_encoder ? m_encoder->audioEncoderInputPacketSize() : 0;
    m_format = {};
    m_format.mFormatID = kAudioFormatLinearPCM;
    m_format.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    m_format.mSampleRate = sampleRate;
    m_format.mBitsPerChannel = 16;
    m_format.mChannelsPerFrame = 1;
    m_format.mBytesPerFrame = 2;
    m_format.mFramesPerPacket = 1;
    m_format.mBytesPerPacket = 2;

    // Each callback captures this generation and checks it on the run loop before touching the
    // recorder.
    const unsigned generation = ++m_queueGeneration;
    std::weak_ptr<Recorder> weak = weak_from_this();
    auto loop = m_listeningRunLoop;
    // A sample rate of 0 is refused here, as the queue refuses a format it cannot record.
    OSStatus status = AudioInputQueue::newInput(
        m_format,
        [weak, loop, generation](AudioInputQueue&, AudioQueueBuffer* buffer) {
            loop->post([weak, generation, buffer] {
                auto self = weak.lock();
                if (self && self->m_queueGeneration == generation)
                    self->bufferFilled(buffer);
            });
        },
        m_queue);
    if (status != noErr) {
        logRecorderStatus("Unable to create audio input queue: 0x%x", status);
        // Set-up failures end listening with codes 2 to 5, and a failed start ends it with 6 after
        // keeping the device's error text.
        return listeningStoppedWithCode(2);
    }
    status = m_queue->addPropertyListener(kAudioQueueProperty_IsRunning, [weak, loop, generation](AudioInputQueue&, FourCharCode) {
        loop->post([weak, generation] {
            auto self = weak.lock();
            if (self && self->m_queueGeneration == generation)
                self->isRunningChanged();
        });
    });
    if (status != noErr) {
        logRecorderStatus("Unable to set audio queue listener: 0x%x", status);
        return listeningStoppedWithCode(3);
    }
    for (int i = 0; i < kBuffersInQueue; ++i) {
        AudioQueueBuffer* buffer = nullptr;
        status = m_queue->allocateBuffer(inputBufferBytes(sampleRate, packetSize), &buffer);
        if (status != noErr) {
            logRecorderStatus("Unable to create an input audio buffer: 0x%x", status);
            return listeningStoppedWithCode(4);
        }
        status = m_queue->enqueueBuffer(buffer);
        if (status != noErr) {
            logRecorderStatus("Unable to enqueue an input audio buffer: 0x%x", status);
            return listeningStoppedWithCode(5);
        }
    }
    // These are reset only once every buffer is queued; -1 for recording means no recording is
    // running yet.
    m_stoppedListening = 0;
    m_stoppedRecording = -1;
    m_shouldStopListening = false;
    m_shouldStopRecording = false;
    status = m_queue->start();
    if (status != noErr) {
        m_deviceError = m_queue->deviceError();
        logRecorderStatus("Unable to start audio queue: 0x%x", status);
        return listeningStoppedWithCode(6);
    }
}

void Recorder::startRecording_target(RecordingAction action)
{
    // The action is stored first, so even a refused start reports its code through the new action.
    m_recordingAction = std::move(action);
    if (!isListening() || !m_encoder) {
        platform::log("Unable to start encoder");
        return reportRecordingEnd(1);
    }
    OSStatus status = AudioSession::shared().setCategory(kAudioSessionCategory_RecordAudio);
    if (status != noErr) {
        logRecorderStatus("Unable to set audio session category: 0x%x", status);
        reportRecordingEnd(2);
    }
    // Metering feeds getAudioLevel.
    m_queue->setLevelMeteringEnabled(true);
    if (!m_encoder->audioEncoderStart()) {
        platform::log("Unable to start encoder");
        return reportRecordingEnd(1);
    }
    m_encodingStarted = true;
    m_durationInSamples = 0;
    m_shouldStopRecording = false;
    m_cancelled = false;
    m_stoppedRecording = 0;
    platform::log("Started recording");
}

void Recorder::bufferFilled(AudioQueueBuffer* buffer)
{
    // Buffers that arrive after listening has ended are neither passed on nor queued again.
    if (m_stoppedListening != 0 || !m_queue)
        return;
    auto samples = reinterpret_cast<const std::int16_t*>(buffer->storage.data());
    const std::size_t count = buffer->mAudioDataByteSize / 2;

    std::clock_t began = std::clock();
    if (auto listener = m_listener.lock())
        listener->samplesRecorded_count(samples, count);
    m_lastListeningTime = std::clock() - began;

    if (m_stoppedRecording == 0) {
        began = std::clock();
        // A pending stop makes this buffer the last one encoded. It ends with 0, -1 when
        // cancelled, or 101 when encoding fails.
        if (m_shouldStopRecording)
            m_stoppedRecording = -1;
        int code = 1;
        if (!m_encoder->audioEncoderEncodeSamples(samples, count)) {
            platform::log("Encoding failed");
            code = 101;
        } else if (m_stoppedRecording == -1) {
            platform::log(m_cancelled ? "Cancelled recording" : "Stopped recording");
            code = m_cancelled ? -1 : 0;
        }
        if (code != 1) {
            // Any end except an encoding failure leaves -1, so later buffers are not encoded.
            m_stoppedRecording = code == 0 ? -1 : code;
            std::weak_ptr<Recorder> weak = weak_from_this();
            // The end is reported on a later turn, after this buffer has been queued again or
            // listening has stopped.
            m_listeningRunLoop->post([weak, code] {
                if (auto self = weak.lock())
                    self->_recordingStoppedWithCode(code);
            });
        }
        m_durationInSamples += count;
        m_lastRecordingTime = std::clock() - began;
    }

    // On a stop request this buffer is not queued again; stopping the queue later reaches
    // isRunningChanged.
    if (m_shouldStopListening) {
        platform::log("Stopping listening");
        m_stoppedListening = -1;
        m_queue->stop(true);
    } else {
        OSStatus status = m_queue->enqueueBuffer(buffer);
        if (status != noErr) {
            logRecorderStatus("Unable to enqueue input audio buffer: 0x%x", status);
            m_stoppedListening = 101;
            m_queue->stop(true);
        }
    }
}

void Recorder::_recordingStoppedWithCode(int code)
{
    // The encoder is finished once per recording, kept only for code 0. A kept recording that
    // fails to finish reports 401.
    if (m_encodingStarted) {
        m_encodingStarted = false;
        bool finished = m_encoder->audioEncoderFinish(code == 0);
        if (!finished && code == 0)
            code = 401;
    }
    reportRecordingEnd(code);
}

void Recorder::reportRecordingEnd(int code)
{
    if (m_recordingAction)
        m_recordingAction(code);
}

void Recorder::isRunningChanged()
{
    if (!m_queue)
        return;
    bool running = false;
    OSStatus status = m_queue->isRunning(running);
    if (status != noErr) {
        logRecorderStatus("Unable to obtain IsRunning property of the queue: 0x%x", status);
        return listeningStoppedWithCode(301);
    }
    if (running)
        return;
    // A stop nobody asked for becomes -2. Negative values report 0: after stopListening, -1 gives
    // code 0, and an error such as 201 reports 201.
    if (m_stoppedListening == 0)
        m_stoppedListening = -2;
    int code = m_stoppedListening < 0 ? 0 : m_stoppedListening;
    // A queue that stopped because the device failed is no normal end.
    if (m_stoppedListening == -2 && !m_queue->deviceError().empty()) {
        m_deviceError = m_queue->deviceError();
        code = 6;
    }
    platform::log("Listening stopped");
    listeningStoppedWithCode(code);
}

void Recorder::listeningStoppedWithCode(int code)
{
    // Only the first end code is kept; a later one does not overwrite it.
    if (m_stoppedListening == 0)
        m_stoppedListening = code ? code : -1;
    cleanup();
    // A recording cannot outlive its sound: it ends here, kept when listening ended
    // normally.
    if (m_stoppedRecording == 0) {
        m_stoppedRecording = -1;
        // A normal end of listening keeps the recording unless it was cancelled (-1), and any
        // listening error code becomes the recording's code.
        int recordingCode = code == 0 ? (m_cancelled ? -1 : 0) : code;
        _recordingStoppedWithCode(recordingCode);
    }
    if (auto listener = m_listener.lock())
        listener->listeningStoppedWithCode(code);
}

void Recorder::stopRecording()
{
    platform::log("Stopping recording");
    m_cancelled = false;
    // Only a flag is set here; the next filled buffer is the last one encoded.
    m_shouldStopRecording = true;
}

void Recorder::cancelRecording()
{
    platform::log("Cancelling recording");
    m_cancelled = true;
    m_shouldStopRecording = true;
}

void Recorder::stopListening()
{
    platform::log("Stopping listening");
    m_shouldStopListening = true;
    // When the stop call fails, 201 is recorded, which becomes the listening code once the queue
    // stops.
    if (m_queue && m_queue->stop(false) != noErr)
        m_stoppedListening = 201;
}

long Recorder::durationInMilliseconds() const
{
    // No sample rate, no duration (rather than a division by zero).
    if (!(m_format.mSampleRate > 0))
        return 0;
    // Example: 16000 samples encoded at 8000 Hz give 2000 ms.
    return long(1000.0 * double(m_durationInSamples) / m_format.mSampleRate);
}

double Recorder::listeningOverhead() const
{
    return isListening() ? double(m_lastListeningTime) * 1000 * 100 / 100000000 : 0;
}

double Recorder::recordingOverhead() const
{
    return isRecording() ? double(m_lastRecordingTime) * 1000 * 100 / 100000000 : 0;
}

float Recorder::getAudioLevel() const
{
    std::vector<AudioQueueLevelMeterState> levels;
    if (!m_queue || m_queue->currentLevelMeter(levels) != noErr || levels.empty())
        return 0;
    // This is the first channel's average power, and 0 when there is no queue, the query fails or
    // no levels come back.
    return levels[0].mAveragePower;
}
