// Played sound against a real sound server: a private PulseAudio daemon with a null sink,
// started for the test. The server's own buffering is what a pause lets through and what
// the avatar's mouth runs ahead of, so it must be short; the queue's meter reads what has
// been heard, and a pause is heard at once. What a person hears is read back from the
// null sink's monitor.

#include "platform/audio/AudioQueue.h"
#include "platform/audio/PulseAudioStream.h"

#include "support/audio/NullSinkServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace platform::audio;
using Clock = std::chrono::steady_clock;
using testsupport::MonitorRecorder;
using testsupport::NullSinkServer;
using testsupport::PulseServerSetting;

namespace {

constexpr std::uint32_t kRate = 16000;

// Waits (bounded) for a condition that real playing makes true.
bool waitUntil(const std::function<bool()>& condition, double seconds = 10)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 400 Hz square wave (a low tone survives the server's resampling), or silence.
std::vector<std::int16_t> tone(std::size_t frames, std::int16_t amplitude)
{
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = (i / 20) % 2 ? std::int16_t(-amplitude) : amplitude;
    return samples;
}

// A metered queue playing to the sound server, with the samples as its one buffer.
std::shared_ptr<AudioQueue> queueWith(const std::vector<std::int16_t>& samples)
{
    AudioStreamBasicDescription format;
    format.mSampleRate = kRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    format.mBitsPerChannel = 16;
    format.mChannelsPerFrame = 1;
    format.mBytesPerFrame = format.mBytesPerPacket = 2;
    format.mFramesPerPacket = 1;
    std::shared_ptr<AudioQueue> queue;
    if (AudioQueue::newOutput(
            format, [](AudioQueue&, AudioQueueBuffer*) {}, queue, makePulseAudioSink("Tellora tests"))
        != noErr)
        return nullptr;
    AudioQueueBuffer* buffer = nullptr;
    const auto bytes = std::uint32_t(samples.size() * sizeof(std::int16_t));
    if (queue->allocateBuffer(bytes, &buffer) != noErr)
        return nullptr;
    std::memcpy(buffer->mAudioData, samples.data(), bytes);
    buffer->mAudioDataByteSize = bytes;
    if (queue->enqueueBuffer(buffer, 0, nullptr) != noErr || queue->setLevelMeteringEnabled(true) != noErr)
        return nullptr;
    return queue;
}

float meterNow(AudioQueue& queue)
{
    std::vector<AudioQueueLevelMeterState> levels;
    return queue.currentLevelMeter(levels) == noErr && !levels.empty() ? levels[0].mAveragePower : -1.0f;
}

}

TEST(PulseAudioLatency, PlayedSoundIsBufferedForAboutATenthOfASecond)
{
    NullSinkServer server;
    if (!server.running())
        GTEST_SKIP() << "no PulseAudio daemon to start (package pulseaudio)";
    const PulseServerSetting useServer(server.address());

    PulseStream stream;
    auto opened = openPulseStream("Tellora tests", PA_STREAM_PLAYBACK, "speech", 16000, 1, stream);
    ASSERT_TRUE(opened.ok()) << opened.error().localizedDescription();
    // Half a second of sound handed over at once: the server takes what its buffer holds
    // and the rest as it plays.
    std::vector<std::int16_t> samples(8000, 0);
    int error = 0;
    ASSERT_EQ(stream.functions->simpleWrite(stream.stream, samples.data(), samples.size() * sizeof(std::int16_t), &error), 0);
    const pa_usec_t latency = stream.functions->simpleGetLatency(stream.stream, &error);
    EXPECT_NE(latency, pa_usec_t(-1));
    EXPECT_LE(latency, 200000u) << "a pause lets through at most a fifth of a second";
    stream.functions->simpleFlush(stream.stream, &error);
    closePulseStream(stream);
}

// The avatar's mouth reads the meter: it must show the piece of sound being heard, not the
// buffer just handed to the server.
TEST(PulseAudioLatency, TheMeterFollowsWhatHasBeenHeard)
{
    NullSinkServer server;
    if (!server.running())
        GTEST_SKIP() << "no PulseAudio daemon to start (package pulseaudio)";
    const PulseServerSetting useServer(server.address());

    // Six tenths of a second of silence, then as long a tone.
    auto samples = tone(kRate * 6 / 10, 0);
    const auto voice = tone(kRate * 6 / 10, 16000);
    samples.insert(samples.end(), voice.begin(), voice.end());
    auto queue = queueWith(samples);
    ASSERT_TRUE(queue);
    const auto started = Clock::now();
    ASSERT_EQ(queue->start(), noErr);
    ASSERT_TRUE(waitUntil([&] { return meterNow(*queue) > 0.1f; })) << "the tone reaches the meter";
    EXPECT_GE(secondsSince(started), 0.45) << "the meter rose before the silence in front of the tone was heard";
    EXPECT_NEAR(meterNow(*queue), 0.49, 0.05);
    ASSERT_TRUE(waitUntil([&] { return meterNow(*queue) == 0.0f; })) << "the meter falls once the tone has been heard";
    EXPECT_GE(secondsSince(started), 1.05);
    queue->dispose(true);
}

// Pause is heard at once: what was handed to the server before it runs out, and no more.
TEST(PulseAudioLatency, PauseSilencesTheSoundWithinAFifthOfASecond)
{
    NullSinkServer server;
    if (!server.running())
        GTEST_SKIP() << "no PulseAudio daemon to start (package pulseaudio)";
    const PulseServerSetting useServer(server.address());
    const PulseAudioFunctions* functions = testsupport::soundServerFunctions(kRate);
    ASSERT_TRUE(functions);
    MonitorRecorder monitor(*functions, kRate);
    ASSERT_TRUE(monitor.recording());

    // Three seconds of tone in one buffer.
    auto queue = queueWith(tone(kRate * 3, 16000));
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->start(), noErr);
    ASSERT_TRUE(waitUntil([&] { return monitor.loudPiecesFrom(0) >= 10; })) << "the tone is heard";

    ASSERT_EQ(queue->pause(), noErr);
    // Sound heard before the pause but not read back yet counts as after it: the bound
    // errs on the strict side.
    const std::size_t pausedAt = monitor.piecesRead();
    // Half a second of what the sink plays after the pause.
    ASSERT_TRUE(waitUntil([&] { return monitor.piecesRead() >= pausedAt + 50; }));
    EXPECT_LE(monitor.loudPiecesFrom(pausedAt), 20u) << "more than a fifth of a second was heard after the pause";
    EXPECT_EQ(monitor.loudPiecesFrom(pausedAt + 30), 0u) << "the sound stopped";

    // Playing on resumes the tone.
    const std::size_t resumedAt = monitor.piecesRead();
    ASSERT_EQ(queue->start(), noErr);
    EXPECT_TRUE(waitUntil([&] { return monitor.loudPiecesFrom(resumedAt) >= 10; }));
    queue->dispose(true);
}
