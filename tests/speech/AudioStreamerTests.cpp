#include "SpeechTestSupport.h"

#include "speech/AudioStreamer.h"
#include "speech/SpeechPlatform.h"

#include "peers/OriginServer.h"
#include "platform/audio/AudioSink.h"
#include "platform/audio/AudioTypes.h"
#include "platform/audio/MpegFrameHeader.h"
#include "support/PeakMemory.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace platform::audio;

namespace {

// A sound of `count` silent MPEG-1 layer III frames at 64 kbit/s (208 bytes each).
std::string silentMp3(int count)
{
    std::uint8_t header[4] = { 0xFF, 0xFB, 0x50, 0xC0 };
    std::string frame(MpegFrameHeader::parse(header, 4)->frameLength(), '\0');
    std::memcpy(frame.data(), header, 4);
    std::string sound;
    for (int i = 0; i < count; ++i)
        sound += frame;
    return sound;
}

// Records every "isPlaying" change the streamer announces; waits are bounded.
struct PlayingLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> values;
    platform::PropertyObservation observation;

    explicit PlayingLog(AudioStreamer& streamer)
    {
        observation = streamer.isPlayingProperty().observe([this](const platform::PropertyChange<bool>& change) {
            std::lock_guard lock(mutex);
            values.push_back(change.newValue);
            changed.notify_all();
        });
    }
    bool waitForCount(std::size_t count) { return waitForCountWithin(count, std::chrono::seconds(20)); }
    bool waitForCountWithin(std::size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return values.size() >= count; });
    }
    std::vector<bool> seen()
    {
        std::lock_guard lock(mutex);
        return values;
    }
};

// The threads of this process that carry `name`.
std::size_t threadsNamed(const std::string& name)
{
    std::size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

class AudioStreamerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        record = std::make_shared<RecordingSink::Record>();
        setOutputSinkFactory([record = record] { return std::make_unique<RecordingSink>(record); });
    }
    void TearDown() override { setOutputSinkFactory(nullptr); }

    std::shared_ptr<AudioStreamer> streamerFor(const std::string& path)
    {
        return AudioStreamer::initWithURL(*platform::net::URL::parse(server.url(path)));
    }

    std::shared_ptr<RecordingSink::Record> record;
    peers::OriginServer server;
};

}

TEST(AudioStreamerFileType, ChosenByExactExtension)
{
    const std::pair<const char*, std::uint32_t> cases[] = {
        { "http://h/a.mp3", kAudioFileMP3Type },
        { "http://h/a.wav", kAudioFileWAVEType },
        { "http://h/a.caf?x=1", kAudioFileCAFType },
        { "http://h/a.aac", kAudioFileAAC_ADTSType },
        { "http://h/a.WAV", kAudioFileMP3Type }, // case matters: the default
        { "http://h/speech", kAudioFileMP3Type },
    };
    for (const auto& [url, type] : cases)
        EXPECT_EQ(AudioStreamer::fileTypeForURL(*platform::net::URL::parse(url)), type) << url;
}

TEST_F(AudioStreamerTest, PlaysADownloadedSoundToTheEnd)
{
    auto answer = peers::Answer::text(silentMp3(40), "audio/mpeg");
    answer.pieceSize = 700; // arrives in pieces, as a slow server sends it
    server.route("/say.mp3", answer);
    auto streamer = streamerFor("/say.mp3");
    PlayingLog log(*streamer);
    EXPECT_EQ(streamer->getAudioLevel(), -1.0f);
    streamer->start();
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.seen(), (std::vector<bool> { true, false }));
    EXPECT_TRUE(streamer->isFinished());
    EXPECT_FALSE(streamer->hasFailed());
    EXPECT_EQ(record->sampleRate(), 44100u);
    EXPECT_GE(record->samples().size(), 30u * 1152u);
    EXPECT_EQ(streamer->getAudioLevel(), -1.0f);
}

TEST_F(AudioStreamerTest, ItsThreadsHaveEndedWhenTheStreamerIsReleased)
{
    // Played to the end, stopped mid-way, failed: however a streamer ends, it is let go
    // of only once its download thread (and with it the queue's thread) has ended.
    server.route("/say.mp3", peers::Answer::text(silentMp3(30), "audio/mpeg"));
    server.route("/long.mp3", peers::Answer::text(silentMp3(200), "audio/mpeg"));
    server.route("/missing.mp3", peers::Answer::statusOnly(404));
    struct Case {
        const char* path;
        bool stopWhilePlaying;
    };
    const Case cases[] = { { "/say.mp3", false }, { "/long.mp3", true }, { "/missing.mp3", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto streamer = streamerFor(c.path);
        PlayingLog log(*streamer);
        streamer->start();
        ASSERT_TRUE(log.waitForCount(1));
        if (c.stopWhilePlaying)
            streamer->stop();
        ASSERT_TRUE(log.waitForCount(2));
        std::weak_ptr<AudioStreamer> weak = streamer;
        streamer.reset();
        ASSERT_TRUE(speechtest::runUntil([&] { return weak.expired(); }, 20));
        // The thread is joined on the run loop a turn after it hands its streamer back.
        EXPECT_TRUE(speechtest::runUntil([&] { return threadsNamed("AudioStreamer") == 0; }, 20)) << threadsNamed("AudioStreamer");
    }
}

TEST_F(AudioStreamerTest, StopMidStreamSilencesAndReportsTheStop)
{
    server.route("/long.mp3", peers::Answer::text(silentMp3(200), "audio/mpeg"));
    record->holdWrites();
    auto streamer = streamerFor("/long.mp3");
    PlayingLog log(*streamer);
    streamer->start();
    ASSERT_TRUE(log.waitForCount(1));
    ASSERT_TRUE(record->waitForHeldWrite());
    // Playing: the meter reads silence, not the "not playing" answer.
    EXPECT_EQ(streamer->getAudioLevel(), 0.0f);
    streamer->stop();
    // The buffer being written finishes; everything queued behind it is dropped.
    record->releaseAll();
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.seen(), (std::vector<bool> { true, false }));
    EXPECT_EQ(record->writes(), 1u);
}

TEST_F(AudioStreamerTest, EndsWithoutPlayingOnABadDownload)
{
    struct Case {
        const char* name;
        peers::Answer answer;
    };
    auto cut = peers::Answer::text(silentMp3(3), "audio/mpeg");
    cut.cut = peers::Answer::Cut::Close;
    cut.cutAfter = 150;
    Case cases[] = {
        { "an error page instead of a sound", peers::Answer::statusOnly(404, "<html>not found</html>") },
        { "body cut inside the first frame", cut },
        // A hostile server's answer that inflates to far more than the sound limit.
        { "a body inflating past the limit", peers::Answer::gzipBomb(256ull << 20) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/x.mp3", c.answer);
        ASSERT_TRUE(testsupport::resetPeakMemory());
        const auto start = testsupport::residentBytes("VmRSS");
        auto streamer = streamerFor("/x.mp3");
        PlayingLog log(*streamer);
        streamer->start();
        ASSERT_TRUE(log.waitForCount(2));
        const auto peak = testsupport::residentBytes();
        EXPECT_EQ(log.seen(), (std::vector<bool> { true, false }));
        EXPECT_EQ(streamer->getAudioLevel(), -1.0f);
        ASSERT_TRUE(start && peak);
        EXPECT_LT(testsupport::growthOver(*start, *peak), testsupport::boundedPeak(SpeechPlatform::kMaxSoundBytes))
            << "grew by " << ((testsupport::growthOver(*start, *peak)) >> 20) << " MiB";
    }
}

TEST_F(AudioStreamerTest, PlaysWhatHasArrivedWhileTheDownloadStalls)
{
    // Far less than a queue buffer arrives, frame by frame, and then nothing for as long as
    // the test waits: the sound starts on the first frames and those that came after them
    // are heard too, none of them kept back for a buffer to fill. The rest plays out once
    // the download goes on.
    constexpr int kFrames = 40;
    constexpr int kArrived = 4;
    const std::size_t frameLength = silentMp3(1).size();
    ASSERT_LT(kArrived * frameLength, AudioStreamer::kAQBufSize);
    auto answer = peers::Answer::text(silentMp3(kFrames), "audio/mpeg");
    answer.pieceSize = frameLength;
    answer.pauseMs = 20;
    answer.cut = peers::Answer::Cut::Stall;
    answer.cutAfter = kArrived * frameLength;
    server.route("/stalls.mp3", answer);
    auto streamer = streamerFor("/stalls.mp3");
    PlayingLog log(*streamer);
    streamer->start();
    ASSERT_TRUE(log.waitForCount(1));
    // A frame's samples may wait in the decoder for the frame after it.
    const std::size_t heard = (kArrived - 1) * 1152u;
    EXPECT_TRUE(speechtest::runUntil([&] { return record->samples().size() >= heard; }, 20)) << record->samples().size();
    EXPECT_FALSE(streamer->isFinished());
    server.releaseStalls();
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.seen(), (std::vector<bool> { true, false }));
    EXPECT_FALSE(streamer->hasFailed());
    EXPECT_GE(record->samples().size(), (kFrames - 2) * 1152u) << "the whole sound played";
}

TEST_F(AudioStreamerTest, PauseBeforeTheFirstBufferHoldsTheSoundUntilResume)
{
    struct Case {
        const char* name;
        bool stallDownload; // resumed while the sound still loads, or after it has loaded
    };
    const Case cases[] = { { "resumed after the sound has loaded", false }, { "resumed while it still loads", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = peers::Answer::text(silentMp3(40), "audio/mpeg");
        if (c.stallDownload) {
            answer.cut = peers::Answer::Cut::Stall;
            answer.cutAfter = 3000;
        }
        server.route("/x.mp3", answer);
        auto streamer = streamerFor("/x.mp3");
        PlayingLog log(*streamer);
        streamer->start();
        streamer->pause();
        // Long enough for the whole sound to arrive; nothing plays and nothing ends.
        EXPECT_FALSE(log.waitForCountWithin(1, std::chrono::milliseconds(400)));
        EXPECT_EQ(record->writes(), 0u);
        EXPECT_FALSE(streamer->isFinished());
        streamer->resume();
        server.releaseStalls();
        ASSERT_TRUE(log.waitForCount(2));
        EXPECT_EQ(log.seen(), (std::vector<bool> { true, false }));
        EXPECT_FALSE(streamer->hasFailed());
        EXPECT_GE(record->samples().size(), 30u * 1152u) << "the whole sound played";
        record = std::make_shared<RecordingSink::Record>();
        setOutputSinkFactory([record = record] { return std::make_unique<RecordingSink>(record); });
    }
}

TEST_F(AudioStreamerTest, DroppedObservationAndStreamerHearNothingMore)
{
    server.route("/say.mp3", peers::Answer::text(silentMp3(60), "audio/mpeg"));
    record->holdWrites();
    auto streamer = streamerFor("/say.mp3");
    auto log = std::make_unique<PlayingLog>(*streamer);
    PlayingLog witness(*streamer);
    streamer->start();
    ASSERT_TRUE(log->waitForCount(1));
    log->observation.reset();
    std::weak_ptr<AudioStreamer> weak = streamer;
    streamer.reset();
    // The download thread still holds the streamer while it plays.
    EXPECT_FALSE(weak.expired());
    record->releaseAll();
    ASSERT_TRUE(witness.waitForCount(2));
    EXPECT_EQ(log->seen(), (std::vector<bool> { true }));
    // The thread lets go of the streamer once it has cleaned up (bounded wait).
    EXPECT_TRUE(speechtest::runUntil([&] { return weak.expired(); }, 20));
}
