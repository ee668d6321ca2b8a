/*
 * Tests the recording queue against a scripted source. `pcm` builds mono signed-integer PCM
 * formats, and a shared `Captured` record collects what the queue's callbacks deliver on the
 * queue's thread, so the test thread can wait for it. The first test enqueues two 160-byte buffers
 * and starts the queue. It then pushes 240 samples through the script, expects three 80-sample
 * buffers in order, reads the level meter, and unplugs the device to see the running-state
 * listener report true and then false. The second test checks the formats and buffer sizes that
 * are refused, and that a failed device open leaves the queue stopped with the source's message.
 */
#include "platform/audio/AudioInputQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>

using namespace platform::audio;

namespace {

// Bytes per frame and per packet are bits / 8 for one channel, so the 16-bit default gives 2 and
// the 8-bit case gives 1.
AudioStreamBasicDescription pcm(double rate, std::uint32_t bits = 16)
{
    AudioStreamBasicDescription format;
    format.mSampleRate = rate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    format.mBitsPerChannel = bits;
    format.mChannelsPerFrame = 1;
    format.mBytesPerFrame = bits / 8;
    format.mFramesPerPacket = 1;
    format.mBytesPerPacket = bits / 8;
    return format;
}

// What the queue's thread hands out, waited for from the test's thread.
struct Captured {
    // Guards both vectors; callbacks append under the lock and notify only after releasing it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::int16_t>> buffers;
    std::vector<bool> runningStates;

    // The predicate runs with the mutex held. Returns false if it is still unmet after ten
    // seconds, so a stalled queue fails an assertion instead of hanging the test.
    template<typename Predicate>
    bool waitFor(Predicate done)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(*this); });
    }
};

}

TEST(AudioInputQueue, CapturesEnqueuedBuffersInOrderAndStopsWhenTheDeviceGoesAway)
{
    auto script = std::make_shared<ScriptedSource::Script>();
    auto captured = std::make_shared<Captured>();
    // Filled in by newInput through its out-parameter.
    std::shared_ptr<AudioInputQueue> queue;
    ASSERT_EQ(AudioInputQueue::newInput(
                  pcm(8000),
                  [captured](AudioInputQueue& q, AudioQueueBuffer* buffer) {
                      // The sample count is the byte size halved, so a 160-byte buffer yields 80
                      // samples.
                      auto samples = static_cast<const std::int16_t*>(buffer->mAudioData);
                      {
                          std::lock_guard lock(captured->mutex);
                          captured->buffers.emplace_back(samples, samples + buffer->mAudioDataByteSize / 2);
                      }
                      captured->changed.notify_all();
                      // Hands the buffer back so the two allocated buffers can be filled again;
                      // the test waits for three captures from them.
                      q.enqueueBuffer(buffer);
                  },
                  queue, std::make_unique<ScriptedSource>(script)),
        noErr);
    // Fires on the queue's thread, so the running flag is read inside the callback and recorded
    // under the lock.
    ASSERT_EQ(queue->addPropertyListener(kAudioQueueProperty_IsRunning,
                  [captured](AudioInputQueue& q, FourCharCode) {
                      bool running = false;
                      // The flag is preset to false, so it stays false if isRunning writes
                      // nothing.
                      q.isRunning(running);
                      {
                          std::lock_guard lock(captured->mutex);
                          captured->runningStates.push_back(running);
                      }
                      captured->changed.notify_all();
                  }),
        noErr);
    for (int i = 0; i < 2; ++i) {
        AudioQueueBuffer* buffer = nullptr;
        // 160 bytes hold 80 16-bit samples.
        ASSERT_EQ(queue->allocateBuffer(160, &buffer), noErr);
        ASSERT_EQ(queue->enqueueBuffer(buffer), noErr);
    }
    ASSERT_EQ(queue->start(), noErr);
    EXPECT_TRUE(script->isOpen());
    // The source must have been opened at the format's rate.
    EXPECT_EQ(script->sampleRate(), 8000u);

    std::vector<std::int16_t> ramp(240);
    // The ramp runs 1000, 1001, … 1239, so each buffer's contents identify its position.
    std::iota(ramp.begin(), ramp.end(), std::int16_t(1000));
    script->push(ramp);
    // 240 samples at 80 per buffer make exactly three buffers.
    ASSERT_TRUE(captured->waitFor([](Captured& c) { return c.buffers.size() >= 3; }));
    {
        std::lock_guard lock(captured->mutex);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(captured->buffers[i], std::vector<std::int16_t>(ramp.begin() + 80 * i, ramp.begin() + 80 * (i + 1))) << i;
    }
    std::vector<AudioQueueLevelMeterState> levels;
    // The meter reports an error until metering is switched on.
    EXPECT_NE(queue->currentLevelMeter(levels), noErr) << "metering is off";
    queue->setLevelMeteringEnabled(true);
    ASSERT_EQ(queue->currentLevelMeter(levels), noErr);
    ASSERT_EQ(levels.size(), 1u);
    // The last buffer holds 1160 to 1239, which average 1199.5, so about 1200/32768 ≈ 0.0366
    // within the 0.001 tolerance.
    EXPECT_NEAR(levels[0].mAveragePower, 1200 / 32768.0, 0.001) << "the last buffer's level";

    // The device goes: the queue stops by itself and says why.
    script->unplug();
    // Exactly two notifications are expected: true from start and false from the unplug.
    ASSERT_TRUE(captured->waitFor([](Captured& c) { return c.runningStates.size() == 2; }));
    EXPECT_EQ(captured->runningStates, (std::vector<bool> { true, false }));
    EXPECT_NE(queue->deviceError().find("gone"), std::string::npos) << queue->deviceError();
    // Disposing must close the scripted source.
    queue->dispose(true);
    EXPECT_TRUE(script->wasClosed());
}

TEST(AudioInputQueue, RefusesWhatItCannotRecordWithoutStarting)
{
    auto script = std::make_shared<ScriptedSource::Script>();
    auto ignore = [](AudioInputQueue&, AudioQueueBuffer*) {};
    std::shared_ptr<AudioInputQueue> queue;
    // A zero sample rate is refused with the unsupported-format code.
    EXPECT_EQ(AudioInputQueue::newInput(pcm(0), ignore, queue, std::make_unique<ScriptedSource>(script)),
        kAudioFileStreamError_UnsupportedDataFormat)
        << "no sample rate";
    EXPECT_EQ(AudioInputQueue::newInput(pcm(8000, 8), ignore, queue, std::make_unique<ScriptedSource>(script)),
        kAudioFileStreamError_UnsupportedDataFormat)
        << "8-bit samples";
    // Neither refusal assigned the out-parameter.
    EXPECT_FALSE(queue);

    ASSERT_EQ(AudioInputQueue::newInput(pcm(8000), ignore, queue, std::make_unique<ScriptedSource>(script)), noErr);
    AudioQueueBuffer* buffer = nullptr;
    // One byte is smaller than a 2-byte sample.
    EXPECT_EQ(queue->allocateBuffer(1, &buffer), kAudioQueueErr_InvalidParameter) << "smaller than one sample";
    // Makes the next open fail with this text; start maps the failure to InvalidDevice, and
    // deviceError returns the text unchanged.
    script->failOpen("no input device here");
    EXPECT_EQ(queue->start(), kAudioQueueErr_InvalidDevice);
    EXPECT_EQ(queue->deviceError(), "no input device here");
    // Preset to true so the check proves isRunning wrote false.
    bool running = true;
    EXPECT_EQ(queue->isRunning(running), noErr);
    EXPECT_FALSE(running);
}
