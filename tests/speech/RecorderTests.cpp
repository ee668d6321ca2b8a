/*
 * Tests the Recorder against a scripted microphone: listening, recording through an encoder, and
 * the result codes it reports for success, a missing device, an unusable encoder, encoder
 * failures, cancelling and unplugging. ScriptedMicrophone installs a fresh audio session and an
 * input-source factory around a shared script that the test pushes samples into. Events and
 * ChosenEncoder keep what the recorder hands them. Each test starts listening, then recording,
 * pushes tone samples, and turns the run loop with runUntil until the expected callback has
 * arrived. The first test also decodes the Speex output with the speex library to show that real
 * audio was encoded.
 */
#include "SpeechTestSupport.h"

#include "speech/Recorder.h"
#include "speech/SpeexEncoder.h"

#include "platform/audio/AudioSession.h"
#include "platform/audio/AudioSource.h"

#include <speex/speex.h>

#include <gtest/gtest.h>

using namespace speechtest;
using platform::audio::ScriptedSource;

namespace {

// Lives for one test or one case. Its constructor and destructor bracket the session and the
// factory, so neither carries over into the next case.
struct ScriptedMicrophone {
    ScriptedMicrophone()
    {
        // The application's audio session, as at start-up.
        platform::audio::AudioSession::shared().resetForTesting();
        platform::audio::AudioSession::shared().initialize([](platform::audio::InterruptionState) {});
        // The factory captures the shared script, so every source the recorder opens reads from
        // the same script the test pushes to.
        platform::audio::setInputSourceFactory([script = script] { return std::make_unique<ScriptedSource>(script); });
    }
    ~ScriptedMicrophone()
    {
        // Unplug comes before the factory and session are cleared, so a source still reading sees
        // its device gone.
        script->unplug();
        platform::audio::setInputSourceFactory(nullptr);
        platform::audio::AudioSession::shared().resetForTesting();
    }
    std::shared_ptr<ScriptedSource::Script> script { std::make_shared<ScriptedSource::Script>() };
};

struct Events : RecorderListener {
    // Only counts samples; their values are not checked here.
    void samplesRecorded_count(const std::int16_t*, std::size_t count) override { samples += count; }
    void listeningStoppedWithCode(int code) override { listeningCodes.push_back(code); }
    std::size_t samples { 0 };
    std::vector<int> listeningCodes;
};

// An encoder whose answers a test chooses.
struct ChosenEncoder : AudioEncoder {
    bool audioEncoderStart() override { return starts; }
    bool audioEncoderEncodeSamples(const std::int16_t*, std::size_t count) override
    {
        encoded += count;
        return encodes;
    }
    // Keeps each keep flag in order, so a test can see whether the recorder asked to keep or drop
    // the result, or never finished at all.
    bool audioEncoderFinish(bool keep) override
    {
        finishedKeeping.push_back(keep);
        return finishes;
    }
    std::uint32_t audioEncoderInputSampleRate() override { return sampleRate; }
    std::uint32_t audioEncoderInputPacketSize() override { return packetSize; }

    // Defaults of 8000 Hz and 160-sample packets; cases override them to exercise the recorder's
    // fallbacks.
    std::uint32_t sampleRate { 8000 };
    std::uint32_t packetSize { 160 };
    bool starts { true };
    bool encodes { true };
    bool finishes { true };
    std::size_t encoded { 0 };
    std::vector<bool> finishedKeeping;
};

}

TEST(Recorder, RecordsSpeexWhileListeningAndEndsRecordingAndListeningWithTheirCodes)
{
    ScriptedMicrophone microphone;
    auto encoder = std::make_shared<SpeexEncoder>();
    auto recorder = Recorder::initWithEncoder(encoder);
    auto events = std::make_shared<Events>();
    EXPECT_FALSE(recorder->isListening());

    recorder->startListening(events);
    ASSERT_TRUE(recorder->isListening());
    EXPECT_FALSE(recorder->isRecording());
    // The microphone was opened at the encoder's input rate.
    EXPECT_EQ(microphone.script->sampleRate(), 8000u);
    std::vector<int> recordingCodes;
    recorder->startRecording_target([&](int code) { recordingCodes.push_back(code); });
    ASSERT_TRUE(recorder->isRecording());

    // Buffers hold 100 ms: 800 samples, five Speex frames.
    microphone.script->push(tone(2400));
    ASSERT_TRUE(runUntil([&] { return events->samples >= 2400; }));
    EXPECT_GT(recorder->getAudioLevel(), 0.1f);
    recorder->stopRecording();
    EXPECT_TRUE(recorder->isRecording()) << "the buffer under way still belongs to the recording";
    // These 800 samples complete the stopped recording: 2400 + 800 = 3200 samples at 8000 Hz give
    // the 400 ms checked below, and 3200 / 160 give the 20 frames decoded afterwards.
    microphone.script->push(tone(800));
    ASSERT_TRUE(runUntil([&] { return !recordingCodes.empty(); }));
    EXPECT_EQ(recordingCodes, std::vector<int> { 0 });
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recorder->isListening());
    EXPECT_EQ(recorder->durationInMilliseconds(), 400);

    // Every frame decodes again: one length byte, then the frame.
    const auto& data = encoder->encodedData();
    void* decoder = speex_decoder_init(&speex_nb_mode);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::size_t frames = 0;
    double energy = 0;
    // frames goes up once for each frame read. The asserts stop the loop on a zero length, which
    // would never advance, and on a length that runs past the end of the data.
    for (std::size_t at = 0; at < data.size(); ++frames) {
        std::size_t length = data[at];
        ASSERT_GT(length, 0u);
        ASSERT_LE(at + 1 + length, data.size());
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(data.data() + at + 1), int(length));
        std::int16_t out[160];
        ASSERT_EQ(speex_decode_int(decoder, &bits, out), 0);
        for (auto sample : out)
            energy += double(sample) * sample;
        at += 1 + length;
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);
    EXPECT_EQ(frames, 20u);
    // A mean squared sample above 1e6 means an RMS above 1000, far above what silence decodes to.
    EXPECT_GT(energy / (frames * 160), 1e6) << "the tone comes back, not silence";

    recorder->stopListening();
    ASSERT_TRUE(runUntil([&] { return !events->listeningCodes.empty(); }));
    EXPECT_EQ(events->listeningCodes, std::vector<int> { 0 });
    EXPECT_FALSE(recorder->isListening());
    EXPECT_TRUE(microphone.script->wasClosed()) << "the microphone is let go";
}

TEST(Recorder, FailsWithAClearCodeWithoutAMicrophoneOrAUsableEncoder)
{
    struct Case {
        const char* name;
        const char* openFailure;
        std::uint32_t sampleRate;
        std::uint32_t packetSize;
        int listeningCode; // -1: listens
    };
    const Case cases[] = {
        { "no input device", "sound server: Connection refused", 8000, 160, 6 },
        { "an encoder without a sample rate", "", 0, 160, 2 },
        { "an encoder without a packet size listens in 100 ms buffers", "", 8000, 0, -1 },
        { "packets longer than 100 ms make one-packet buffers", "", 8000, 1000, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMicrophone microphone;
        // Only cases that give a failure message make the script refuse to open.
        if (*c.openFailure)
            microphone.script->failOpen(c.openFailure);
        auto encoder = std::make_shared<ChosenEncoder>();
        encoder->sampleRate = c.sampleRate;
        encoder->packetSize = c.packetSize;
        auto recorder = Recorder::initWithEncoder(encoder);
        auto events = std::make_shared<Events>();
        recorder->startListening(events);
        EXPECT_EQ(recorder->durationInMilliseconds(), 0);
        if (c.listeningCode >= 0) {
            EXPECT_EQ(events->listeningCodes, std::vector<int> { c.listeningCode });
            EXPECT_FALSE(recorder->isListening());
            std::vector<int> recordingCodes;
            recorder->startRecording_target([&](int code) { recordingCodes.push_back(code); });
            // With the recorder not listening, starting a recording reports 1 at once.
            EXPECT_EQ(recordingCodes, std::vector<int> { 1 }) << "nothing to record from";
            if (*c.openFailure) {
                EXPECT_EQ(recorder->deviceError(), c.openFailure);
            }
            continue;
        }
        ASSERT_TRUE(recorder->isListening());
        // Without a packet size the recorder falls back to 800-sample buffers, which is 100 ms at
        // 8000 Hz. A 1000-sample packet is longer than that, so each buffer holds exactly one
        // packet of 1000.
        const std::size_t expected = c.packetSize > 800 ? c.packetSize : 800;
        microphone.script->push(tone(expected));
        ASSERT_TRUE(runUntil([&] { return events->samples > 0; }));
        EXPECT_EQ(events->samples, expected);
    }
}

TEST(Recorder, ReportsEncoderFailuresAndCancelsAndEndsARecordingWhenTheDeviceGoes)
{
    struct Case {
        const char* name;
        bool starts, encodes, finishes;
        enum { Stop, Cancel, Unplug } end;
        int code;
        std::vector<bool> finishedKeeping;
    };
    // When the encoder does not start it is never finished, so finishedKeeping stays empty. A
    // failed encode, a cancel and an unplug all finish with keep false, and only a stop with
    // working encoding asks to keep.
    const Case cases[] = {
        { "the encoder does not start", false, true, true, Case::Stop, 1, {} },
        { "encoding fails", true, false, true, Case::Stop, 101, { false } },
        { "finishing fails", true, true, false, Case::Stop, 401, { true } },
        { "cancelled: the result is dropped", true, true, true, Case::Cancel, -1, { false } },
        { "the device goes under a recording", true, true, true, Case::Unplug, 6, { false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMicrophone microphone;
        auto encoder = std::make_shared<ChosenEncoder>();
        encoder->starts = c.starts;
        encoder->encodes = c.encodes;
        encoder->finishes = c.finishes;
        auto recorder = Recorder::initWithEncoder(encoder);
        auto events = std::make_shared<Events>();
        recorder->startListening(events);
        std::vector<int> codes;
        recorder->startRecording_target([&](int code) { codes.push_back(code); });
        if (c.end == Case::Stop)
            recorder->stopRecording();
        else if (c.end == Case::Cancel)
            recorder->cancelRecording();
        else
            microphone.script->unplug();
        // One buffer is pushed after the ending step in every case, and the test waits for the
        // single code reported.
        microphone.script->push(tone(800));
        ASSERT_TRUE(runUntil([&] { return !codes.empty(); }));
        EXPECT_EQ(codes, std::vector<int> { c.code });
        EXPECT_EQ(encoder->finishedKeeping, c.finishedKeeping);
        EXPECT_FALSE(recorder->isRecording());
    }
}

// The capture does not wait on the run loop: what the microphone hears while the loop is
// busy is read meanwhile, and recorded all together once the loop turns.
TEST(Recorder, TheCaptureGoesOnWhileTheRunLoopIsBusy)
{
    ScriptedMicrophone microphone;
    // All five buffers are queued before listening starts, so the source has them to read at once.
    microphone.script->push(tone(5 * 800));
    auto recorder = Recorder::initWithEncoder(std::make_shared<ChosenEncoder>());
    auto events = std::make_shared<Events>();
    recorder->startListening(events);
    recorder->startRecording_target([](int) {});
    ASSERT_TRUE(recorder->isRecording());

    // waitForStarvedRead returns once the source has read everything pushed and waits for more. No
    // runUntil has run yet, which shows the capture runs apart from the run loop.
    ASSERT_TRUE(microphone.script->waitForStarvedRead()) << "the queue reads on with no turn of the run loop";
    ASSERT_TRUE(runUntil([&] { return events->samples >= 5 * 800; }));
    // 5 × 800 = 4000 samples at 8000 Hz give 500 ms.
    EXPECT_EQ(recorder->durationInMilliseconds(), 500);
    recorder->stopListening();
    ASSERT_TRUE(runUntil([&] { return !events->listeningCodes.empty(); }));
}
