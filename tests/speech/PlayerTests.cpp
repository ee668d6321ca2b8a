/*
 * Tests MP3Decoder's packet handout and Player's start and completion reports. Playback goes into
 * a RecordingSink that SinkFixture installs as the output sink factory for the test's lifetime.
 * Test sounds are silent frames after an ID3 tag, so the decoder must skip the tag before its
 * first packet. Every expected size is derived from kFrameHeader through frameLength, so the
 * expectations follow the header rather than fixed byte counts.
 */
#include "SpeechTestSupport.h"

#include "speech/MP3Decoder.h"
#include "speech/Player.h"

#include "platform/audio/AudioSink.h"
#include "platform/audio/MpegFrameHeader.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace speechtest;
using platform::audio::AudioQueueBuffer;
using platform::audio::AudioStreamPacketDescription;
using platform::audio::RecordingSink;

namespace {

const std::uint8_t kFrameHeader[4] = { 0xFF, 0xFB, 0x50, 0xC0 }; // MPEG-1 layer III, 64 kbit/s, 44100 Hz, mono

std::uint32_t frameLength()
{
    // The length in bytes of one frame described by kFrameHeader, the unit of every packet size
    // below.
    return platform::audio::MpegFrameHeader::parse(kFrameHeader, 4)->frameLength();
}

// `count` silent frames after an ID3 tag.
platform::Data taggedSound(int count)
{
    platform::Data sound = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const std::string frames = silentSound(count);
    sound.insert(sound.end(), frames.begin(), frames.end());
    return sound;
}

AudioQueueBuffer bufferOf(std::uint32_t capacity)
{
    AudioQueueBuffer buffer;
    // storage owns the bytes, and mAudioData and the capacity are set to match it.
    buffer.storage.assign(capacity, 0);
    buffer.mAudioDataBytesCapacity = capacity;
    buffer.mAudioData = buffer.storage.data();
    return buffer;
}

struct Completions : PlayerListener {
    void playbackCompletedWithCode(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

struct SinkFixture {
    SinkFixture()
    {
        // The shared record is captured by value, so every sink the factory makes writes into this
        // fixture's record.
        platform::audio::setOutputSinkFactory([record = record] { return std::make_unique<RecordingSink>(record); });
    }
    // Resetting the factory keeps the recording sink out of later tests.
    ~SinkFixture() { platform::audio::setOutputSinkFactory(nullptr); }
    std::shared_ptr<RecordingSink::Record> record { std::make_shared<RecordingSink::Record>() };
};

}

TEST(MP3Decoder, HandsOutWholePacketsThatFitTheBufferAndRefusesUseBeforeStart)
{
    MP3Decoder decoder;
    auto unused = bufferOf(MP3Decoder::kMaxBufferSize);
    std::uint32_t packets = 7;
    std::vector<AudioStreamPacketDescription> descriptions;
    // Before setAudioData and audioDecoderStart, filling and asking for the format both fail.
    EXPECT_FALSE(decoder.audioDecoderFillBuffer(unused, packets, descriptions)) << "not started";
    platform::audio::AudioStreamBasicDescription format;
    EXPECT_FALSE(decoder.audioDecoderGetStreamFormat(format));

    decoder.setAudioData(taggedSound(100));
    ASSERT_TRUE(decoder.audioDecoderStart(500));
    ASSERT_TRUE(decoder.audioDecoderGetStreamFormat(format));
    EXPECT_EQ(format.mSampleRate, 44100);
    // The number of whole frames that fit in kMaxBufferSize.
    EXPECT_EQ(decoder.maxPacketsToRead(), MP3Decoder::kMaxBufferSize / frameLength());
    EXPECT_EQ(decoder.audioDecoderGetMagicCookie(), std::vector<std::uint8_t> {});

    // A full buffer takes as many packets as are allowed, a small one only whole packets.
    auto full = bufferOf(MP3Decoder::kMaxBufferSize);
    ASSERT_TRUE(decoder.audioDecoderFillBuffer(full, packets, descriptions));
    // The first fill gives exactly maxPacketsToRead packets, one description per packet, laid out
    // back to back.
    EXPECT_EQ(packets, decoder.maxPacketsToRead());
    EXPECT_EQ(full.mAudioDataByteSize, packets * frameLength());
    ASSERT_EQ(descriptions.size(), packets);
    EXPECT_EQ(descriptions[1].mStartOffset, frameLength());
    EXPECT_EQ(std::memcmp(full.storage.data(), kFrameHeader, 4), 0) << "the tag is not sound";
    // Room for two frames plus 10 bytes: a third frame does not fit, so two are handed out.
    auto small = bufferOf(frameLength() * 2 + 10);
    ASSERT_TRUE(decoder.audioDecoderFillBuffer(small, packets, descriptions));
    EXPECT_EQ(packets, 2u);
    // Packets are counted across fills: the first fill's count plus these two.
    EXPECT_EQ(decoder.currentPacket(), std::int64_t(decoder.maxPacketsToRead() + 2));
    // Drains until a fill fails or gives no bytes. Afterwards each of the 100 packets must have
    // been handed out once.
    while (decoder.audioDecoderFillBuffer(full, packets, descriptions) && full.mAudioDataByteSize) { }
    EXPECT_EQ(decoder.currentPacket(), 100) << "every packet once";
    EXPECT_EQ(full.mAudioDataByteSize, 0u) << "the end gives no bytes";
}

TEST(Player, PlaysAnMP3HeldInMemoryToTheEndAndTellsItsListener)
{
    SinkFixture sink;
    auto decoder = std::make_shared<MP3Decoder>();
    decoder->setAudioData(taggedSound(40));
    auto player = Player::create();
    auto listener = std::make_shared<Completions>();
    player->playAudio_notify(decoder, listener);
    ASSERT_TRUE(runUntil([&] { return !listener->codes.empty(); }));
    EXPECT_EQ(listener->codes, std::vector<int> { 0 });
    EXPECT_EQ(sink.record->sampleRate(), 44100u);
    // The sink must get the samples of at least 38 of the 40 frames, at 1152 samples per frame.
    EXPECT_GE(sink.record->samples().size(), 38u * 1152) << "the frames were played";
    EXPECT_FALSE(player->isPlaying());
}

TEST(Player, ReportsWhichStepOfTheStartFailed)
{
    SinkFixture sink;
    struct Case {
        const char* name;
        platform::Data bytes;
    };
    // Each case fails at the decoder's start. The checks expect code 1 to be reported before
    // playAudio_notify returns, and stoppedCode to stay -1.
    const Case cases[] = {
        { "no bytes", {} },
        { "not a sound", platform::Data(70000, 'x') },
        { "a tag and nothing else", platform::Data { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 2, 1, 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = std::make_shared<MP3Decoder>();
        decoder->setAudioData(c.bytes);
        auto player = Player::create();
        auto listener = std::make_shared<Completions>();
        player->playAudio_notify(decoder, listener);
        EXPECT_EQ(listener->codes, std::vector<int> { 1 }) << "the decoder could not start";
        EXPECT_EQ(player->stoppedCode(), -1);
    }
    auto player = Player::create();
    auto listener = std::make_shared<Completions>();
    // A null decoder fails with the same code 1.
    player->playAudio_notify(nullptr, listener);
    EXPECT_EQ(listener->codes, std::vector<int> { 1 });
}
