#pragma once

// Recorder: captures the microphone through an input audio queue. Listening: the queue
// runs and every buffer (100 ms of sound, a whole number of the encoder's packets) goes
// to the listener; recording: the buffers also go to the encoder. The queue's callbacks
// are served on the run loop that started listening, and a recording's end is reported
// there too, to the recording action, with its code:
//    0 stopped (the encoder kept the result), -1 cancelled, 1 the encoder did not start,
//    2 the audio session refused the recording category (the recording goes on),
//    101 encoding failed, 401 the encoder could not finish,
//    and a listening failure's code when listening ends under a running recording.
// Listening ends with a code to the listener: 0 stopped, 2 no input queue (also for an
// encoder that gives no sample rate), 3 no listener, 4 no buffer, 5 enqueue failed,
// 6 the queue did not start (no input device: deviceError() says why), 101 re-enqueue
// failed, 201 the stop failed, 301 the queue's state was unreadable.

#include "speech/AudioEncoder.h"

#include "platform/audio/AudioInputQueue.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class RunLoop;
}

class RecorderListener {
public:
    virtual ~RecorderListener() = default;
    virtual void samplesRecorded_count(const std::int16_t* samples, std::size_t count) = 0;
    virtual void listeningStoppedWithCode(int code) = 0;
};

class Recorder : public std::enable_shared_from_this<Recorder> {
public:
    using RecordingAction = std::function<void(int code)>;

    static std::shared_ptr<Recorder> initWithEncoder(std::shared_ptr<AudioEncoder> encoder)
    {
        return std::shared_ptr<Recorder>(new Recorder(std::move(encoder)));
    }
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void startListening(std::weak_ptr<RecorderListener> listener);
    // The action is the recording's target and operation in one: it receives the code.
    void startRecording_target(RecordingAction action);
    void stopRecording();
    void cancelRecording();
    void stopListening();

    bool isListening() const { return m_stoppedListening == 0; }
    bool isRecording() const { return m_stoppedRecording == 0; }
    long durationInMilliseconds() const;
    double listeningOverhead() const;
    double recordingOverhead() const;
    // The input level, linear 0.0 .. 1.0 (average power); 0 without a queue.
    float getAudioLevel() const;
    std::shared_ptr<platform::audio::AudioInputQueue> getRecordingQueue() const { return m_queue; }
    // Why the microphone could not be opened, or empty.
    std::string deviceError() const { return m_deviceError; }

private:
    explicit Recorder(std::shared_ptr<AudioEncoder> encoder);
    void bufferFilled(platform::audio::AudioQueueBuffer* buffer);
    void isRunningChanged();
    void listeningStoppedWithCode(int code);
    void _recordingStoppedWithCode(int code);
    void reportRecordingEnd(int code);
    void cleanup();

    std::shared_ptr<platform::audio::AudioInputQueue> m_queue;
    platform::audio::AudioStreamBasicDescription m_format;
    int m_stoppedListening { 1 };
    int m_stoppedRecording { 1 };
    bool m_shouldStopListening { false };
    bool m_shouldStopRecording { false };
    bool m_encodingStarted { false };
    bool m_cancelled { false };
    std::weak_ptr<RecorderListener> m_listener;
    RecordingAction m_recordingAction;
    std::shared_ptr<AudioEncoder> m_encoder;
    std::shared_ptr<platform::RunLoop> m_listeningRunLoop;
    std::clock_t m_lastListeningTime { 0 };
    std::clock_t m_lastRecordingTime { 0 };
    unsigned long long m_durationInSamples { 0 };
    // Callbacks posted for an earlier queue find a different number here and do nothing.
    unsigned m_queueGeneration { 0 };
    std::string m_deviceError;
};
