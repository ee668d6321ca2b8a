/*
 * Tests the MP3 packet parser, the output audio queue and the audio session using data built in
 * memory. Byte builders assemble MPEG-1 layer III frames, header frames carrying Xing or Info
 * tags, and ID3v2 tags. parse() feeds such bytes to an AudioFileStream in pieces, collecting
 * packet sizes and the format reported when the stream is ready to produce packets. The queue
 * tests pair an AudioQueue with a RecordingSink record, collect buffer returns and running changes
 * in QueueEvents, and wait on them with a bounded wait. The session test resets the shared session
 * before and after its checks.
 */
#include "platform/audio/AudioFileStream.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/AudioSink.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace platform::audio;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A silent MPEG-1 layer III frame: a valid header, zeroed side information (no main
// data, so it decodes to silence) and zero bytes up to the frame length.
Bytes silentFrame(unsigned bitRateIndex = 9, unsigned sampleRateIndex = 0, bool mono = true)
{
    // 0xFF 0xFB is the sync word with MPEG-1, layer III, no CRC. The third byte holds the bit rate
    // index in its top four bits and the sample rate index in bits 3–2, e.g. index 5 gives 0x50. A
    // fourth byte of 0xC0 selects mono.
    std::uint8_t header[4] = { 0xFF, 0xFB, std::uint8_t(bitRateIndex << 4 | sampleRateIndex << 2), std::uint8_t(mono ? 0xC0 : 0x00) };
    auto parsed = MpegFrameHeader::parse(header, 4);
    // The parser gives the length, e.g. index 9 (128 kbit/s) at 44.1 kHz: 144 × 128000 / 44100 =
    // 417 bytes. The parse result is used unchecked, so the indices must form a valid header.
    Bytes frame(parsed->frameLength(), 0);
    std::memcpy(frame.data(), header, 4);
    return frame;
}

Bytes xingFrame()
{
    Bytes frame = silentFrame();
    // MPEG-1 mono side information takes 17 bytes after the 4-byte header, so the tag goes at
    // offset 21.
    std::memcpy(frame.data() + 4 + 17, "Xing", 4);
    return frame;
}

// An Info frame with an encoder's tag after the given optional fields: its delay and
// padding.
Bytes infoFrame(std::uint32_t flags, int delay, int padding)
{
    Bytes frame = silentFrame();
    std::size_t at = 4 + 17;
    std::memcpy(frame.data() + at, "Info", 4);
    // The flags are a big-endian 32-bit field after the 4-byte name, and only their low byte is
    // set. The following at += 8 steps past name and flags.
    frame[at + 7] = std::uint8_t(flags);
    at += 8;
    // The frame count field is big-endian, so its low byte at +3 carries the 100.
    if (flags & 1)
        frame[at + 3] = 100; // 100 frames
    // Skips the optional fields that the flags announce: frame count 4, byte count 4, table of
    // contents 100, quality 4. With flags 15 that is 112 bytes.
    at += (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    std::memcpy(frame.data() + at, "LAME3.100", 9);
    // Delay and padding are two 12-bit values packed into three bytes at offsets 21–23 of the
    // encoder's tag. Delay 576 with padding 1000 gives 36, 0x03, 232.
    frame[at + 21] = std::uint8_t(delay >> 4);
    frame[at + 22] = std::uint8_t((delay & 0xF) << 4 | padding >> 8);
    frame[at + 23] = std::uint8_t(padding & 0xFF);
    return frame;
}

Bytes id3Tag(std::uint32_t size)
{
    // The ID3v2 size is synchsafe, seven bits per byte with the high byte first: 3000 becomes 0,
    // 0, 23, 56.
    Bytes tag { 'I', 'D', '3', 3, 0, 0, std::uint8_t(size >> 21 & 0x7F), std::uint8_t(size >> 14 & 0x7F), std::uint8_t(size >> 7 & 0x7F),
        std::uint8_t(size & 0x7F) };
    // A parser that searched the tag body for frame sync, instead of skipping all 10 + size bytes,
    // would find false headers here.
    tag.resize(10 + size, 0xFF); // a tag body full of would-be sync bytes
    return tag;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeat(const Bytes& part, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i)
        out = out + part;
    return out;
}

// What parse() gathers: status is noErr or the first error returned, and format is read when the
// stream is ready to produce packets.
struct ParseOutcome {
    OSStatus status { noErr };
    std::vector<std::uint32_t> packetSizes;
    int readyCalls { 0 };
    AudioStreamBasicDescription format;
};

ParseOutcome parse(const Bytes& bytes, std::size_t pieceSize)
{
    ParseOutcome outcome;
    std::unique_ptr<AudioFileStream> stream;
    // The property listener counts ready calls and reads the format at that moment. The packets
    // callback checks that every description lies inside the bytes handed over.
    EXPECT_EQ(AudioFileStream::open(
                  kAudioFileMP3Type,
                  [&](AudioFileStream& s, FourCharCode property) {
                      if (property == kAudioFileStreamProperty_ReadyToProducePackets) {
                          ++outcome.readyCalls;
                          EXPECT_EQ(s.dataFormat(outcome.format), noErr);
                      }
                  },
                  [&](std::uint32_t total, std::uint32_t count, const void*, const AudioStreamPacketDescription* descs) {
                      ASSERT_NE(descs, nullptr);
                      for (std::uint32_t i = 0; i < count; ++i) {
                          EXPECT_LE(descs[i].mStartOffset + descs[i].mDataByteSize, total);
                          outcome.packetSizes.push_back(descs[i].mDataByteSize);
                      }
                  },
                  stream),
        noErr);
    // Feeding stops at the first error, and the last piece may be shorter than pieceSize.
    for (std::size_t offset = 0; offset < bytes.size() && outcome.status == noErr; offset += pieceSize)
        outcome.status = stream->parseBytes(bytes.data() + offset, std::min(pieceSize, bytes.size() - offset));
    return outcome;
}

}

TEST(AudioFileStream, FindsLayerThreePacketsAcrossTagsJunkAndPieces)
{
    const Bytes f128 = silentFrame(9); // 417 bytes
    const Bytes f64 = silentFrame(5); // 208 bytes
    const Bytes f320 = silentFrame(14); // 1044 bytes
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::uint32_t> packets;
    };
    // The Xing frame is consumed as a header and never reported. The 0x55 junk and the run of
    // seven 0xFF between frames are skipped, and a last frame cut to 100 bytes yields no packet.
    const Case cases[] = {
        { "constant bit rate", repeat(f128, 4), { 417, 417, 417, 417 } },
        { "variable bit rate", f128 + f64 + f320 + f64, { 417, 208, 1044, 208 } },
        { "ID3v2 tag skipped", id3Tag(3000) + repeat(f64, 3), { 208, 208, 208 } },
        { "Xing header frame is no packet", xingFrame() + repeat(f64, 2), { 208, 208 } },
        { "junk before and between frames", Bytes(100, 0x55) + f64 + f64 + Bytes(7, 0xFF) + f64, { 208, 208, 208 } },
        { "truncated last frame held back", repeat(f64, 2) + Bytes(f64.begin(), f64.begin() + 100), { 208, 208 } },
    };
    for (const auto& c : cases) {
        // Each case is fed byte by byte, in 1024-byte pieces and whole, so splits inside headers
        // and tags are exercised. Packets, the single ready call and the 44.1 kHz, 1152-frame
        // format must not depend on the split.
        for (std::size_t piece : { std::size_t(1), std::size_t(1024), c.bytes.size() }) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            ParseOutcome outcome = parse(c.bytes, piece);
            EXPECT_EQ(outcome.status, noErr);
            EXPECT_EQ(outcome.packetSizes, c.packets);
            EXPECT_EQ(outcome.readyCalls, 1);
            EXPECT_EQ(outcome.format.mFormatID, kAudioFormatMPEGLayer3);
            EXPECT_EQ(outcome.format.mSampleRate, 44100.0);
            EXPECT_EQ(outcome.format.mFramesPerPacket, 1152u);
        }
    }
}

// The encoder's tag tells how many decoded frames are its delay (with the decoder's 529)
// and its padding; without a tag the packet table is unknown.
TEST(AudioFileStream, TheEncodersTagGivesThePacketTable)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<AudioFilePacketTableInfo> table;
    };
    // With padding 1000 and delay 576: priming = 576 + 529 = 1105, remainder = 1000 − 529 = 471,
    // valid = 100 × 1152 − 1105 − 471 = 113,624. With flags 0 there is no frame count, so valid is
    // -1.
    const Case cases[] = {
        { "delay only, length unknown", infoFrame(0, 576, 0) + silentFrame(), AudioFilePacketTableInfo { -1, 1105, 0 } },
        { "every field before the tag", infoFrame(15, 576, 1000) + silentFrame(),
            AudioFilePacketTableInfo { 100 * 1152 - 1105 - 471, 1105, 471 } },
        { "a Xing frame without a tag", xingFrame() + silentFrame(), std::nullopt },
        { "no header frame", repeat(silentFrame(), 2), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AudioFileStream> stream;
        std::optional<AudioFilePacketTableInfo> table;
        bool asked = false;
        ASSERT_EQ(AudioFileStream::open(
                      kAudioFileMP3Type,
                      [&](AudioFileStream& s, FourCharCode property) {
                          AudioFilePacketTableInfo info;
                          // asked reflects only the latest property callback, and a table is kept
                          // only when packetTableInfo succeeds.
                          asked = property == kAudioFileStreamProperty_ReadyToProducePackets;
                          if (asked && s.packetTableInfo(info) == noErr)
                              table = info;
                      },
                      [](std::uint32_t, std::uint32_t, const void*, const AudioStreamPacketDescription*) {}, stream),
            noErr);
        ASSERT_EQ(stream->parseBytes(c.bytes.data(), c.bytes.size()), noErr);
        ASSERT_TRUE(asked);
        // Without an encoder's tag, packetTableInfo must fail, leaving table empty.
        ASSERT_EQ(table.has_value(), c.table.has_value());
        if (table) {
            EXPECT_EQ(table->mPrimingFrames, c.table->mPrimingFrames);
            EXPECT_EQ(table->mRemainderFrames, c.table->mRemainderFrames);
            EXPECT_EQ(table->mNumberValidFrames, c.table->mNumberValidFrames);
        }
    }
}

// The ready listener fires inside the outer parseBytes and feeds 40 more frames from there. The
// parser must still deliver the three 417-byte frames already in hand before the 40 fed ones of
// 208 bytes.
TEST(AudioFileStream, BytesFedFromInsideACallbackFollowThePieceInHand)
{
    const Bytes f128 = silentFrame(9);
    const Bytes f64 = silentFrame(5);
    // Enough to make the pending buffer grow while the outer call still reads it.
    const Bytes more = repeat(f64, 40);
    std::vector<std::uint32_t> packets;
    std::unique_ptr<AudioFileStream> stream;
    ASSERT_EQ(AudioFileStream::open(
                  kAudioFileMP3Type,
                  [&](AudioFileStream& s, FourCharCode property) {
                      if (property == kAudioFileStreamProperty_ReadyToProducePackets) {
                          EXPECT_EQ(s.parseBytes(more.data(), more.size()), noErr);
                      }
                  },
                  [&](std::uint32_t, std::uint32_t count, const void*, const AudioStreamPacketDescription* descs) {
                      for (std::uint32_t i = 0; i < count; ++i)
                          packets.push_back(descs[i].mDataByteSize);
                  },
                  stream),
        noErr);
    Bytes first = repeat(f128, 3);
    EXPECT_EQ(stream->parseBytes(first.data(), first.size()), noErr);

    // The frames in hand come first, then the fed ones.
    std::vector<std::uint32_t> expected(3, 417);
    expected.insert(expected.end(), 40, 208);
    EXPECT_EQ(packets, expected);
}

TEST(AudioFileStream, RefusesWhatIsNoSound)
{
    // The size byte 0x80 has its top bit set, which a synchsafe size never has, so the tag makes
    // the file invalid.
    Bytes badTag { 'I', 'D', '3', 3, 0, 0, 0x80, 0, 0, 0 };
    EXPECT_EQ(parse(badTag + silentFrame(), 64).status, kAudioFileStreamError_InvalidFile);
    // Junk without end fails after a bounded search instead of buffering all of it.
    ParseOutcome junk = parse(Bytes(AudioFileStream::kMaxJunkBytes + 4096, 0x41), 1024);
    EXPECT_EQ(junk.status, kAudioFileStreamError_InvalidFile);
    EXPECT_TRUE(junk.packetSizes.empty());
    // A lone sync pattern that no second header confirms never decides the format.
    Bytes lone = silentFrame();
    // Where a second header would start, at byte 417, there are zeros, so the format is never
    // declared ready.
    EXPECT_EQ(parse(lone + Bytes(600, 0), 64).readyCalls, 0);

    std::unique_ptr<AudioFileStream> stream;
    // Only the MP3 file type is accepted; on refusal the out stream stays null.
    EXPECT_EQ(AudioFileStream::open(
                  kAudioFileWAVEType, nullptr, [](auto, auto, auto, auto) {}, stream),
        kAudioFileStreamError_UnsupportedFileType);
    EXPECT_EQ(stream, nullptr);
}

namespace {

// Collects the queue's callbacks; waits are bounded.
struct QueueEvents {
    // All fields are guarded by mutex, because the queue's callbacks write them while the test
    // thread reads them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> running;
    int buffersBack { 0 };

    template<typename Predicate>
    bool waitFor(Predicate predicate)
    {
        std::unique_lock lock(mutex);
        // The predicate is checked under the lock. After 10 s the wait returns false instead of
        // hanging the test.
        return changed.wait_for(lock, std::chrono::seconds(10), predicate);
    }
};

// The callbacks capture events by reference, so events must outlive the queue. Each returned
// buffer increments buffersBack, and each IsRunning change appends the state read back.
std::shared_ptr<AudioQueue> makeQueue(
    const AudioStreamBasicDescription& format, QueueEvents& events, std::shared_ptr<RecordingSink::Record> record)
{
    std::shared_ptr<AudioQueue> queue;
    EXPECT_EQ(AudioQueue::newOutput(
                  format,
                  [&](AudioQueue&, AudioQueueBuffer*) {
                      std::lock_guard lock(events.mutex);
                      ++events.buffersBack;
                      events.changed.notify_all();
                  },
                  queue, std::make_unique<RecordingSink>(record)),
        noErr);
    EXPECT_EQ(queue->addPropertyListener(kAudioQueueProperty_IsRunning,
                  [&](AudioQueue& q, FourCharCode) {
                      bool running = false;
                      (void)q.isRunning(running);
                      std::lock_guard lock(events.mutex);
                      events.running.push_back(running);
                      events.changed.notify_all();
                  }),
        noErr);
    return queue;
}

// 8 kHz, signed 16-bit, mono: one frame is one packet of 2 bytes.
AudioStreamBasicDescription pcmMono()
{
    AudioStreamBasicDescription format;
    format.mSampleRate = 8000;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    format.mBitsPerChannel = 16;
    format.mChannelsPerFrame = 1;
    format.mBytesPerFrame = format.mBytesPerPacket = 2;
    format.mFramesPerPacket = 1;
    return format;
}

AudioQueueBuffer* filledBuffer(AudioQueue& queue, std::int16_t amplitude, std::size_t frames)
{
    AudioQueueBuffer* buffer = nullptr;
    EXPECT_EQ(queue.allocateBuffer(std::uint32_t(frames * 2), &buffer), noErr);
    // Fills a square wave alternating amplitude and -amplitude; e.g. 400 frames take 800 bytes.
    auto* samples = static_cast<std::int16_t*>(buffer->mAudioData);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = std::int16_t(i % 2 ? -amplitude : amplitude); // a square wave
    buffer->mAudioDataByteSize = std::uint32_t(frames * 2);
    return buffer;
}

}

TEST(AudioQueue, PlaysOutMetersAndStopsAtTheEnd)
{
    auto record = std::make_shared<RecordingSink::Record>();
    QueueEvents events;
    auto queue = makeQueue(pcmMono(), events, record);
    EXPECT_EQ(queue->setLevelMeteringEnabled(true), noErr);
    // Three buffers of 400 frames give the 1200 samples expected at the sink.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(queue->enqueueBuffer(filledBuffer(*queue, 16384, 400), 0, nullptr), noErr);
    EXPECT_EQ(queue->start(), noErr);
    // stop(false) is asked right after start. The wait then sees running go true then false, with
    // all three buffers played and returned.
    EXPECT_EQ(queue->stop(false), noErr);
    ASSERT_TRUE(events.waitFor([&] { return events.running.size() == 2; }));
    EXPECT_EQ(events.running, (std::vector<bool> { true, false }));
    EXPECT_EQ(events.buffersBack, 3);
    EXPECT_EQ(record->samples().size(), 1200u);
    EXPECT_EQ(record->sampleRate(), 8000u);

    std::vector<AudioQueueLevelMeterState> levels;
    ASSERT_EQ(queue->currentLevelMeter(levels), noErr);
    ASSERT_EQ(levels.size(), 1u);
    // 16384 / 32768 = 0.5, and both average and peak power of this square wave are 0.5; in
    // decibels 20 · log10(0.5) ≈ −6.02.
    EXPECT_NEAR(levels[0].mAveragePower, 0.5, 0.001);
    EXPECT_NEAR(levels[0].mPeakPower, 0.5, 0.001);
    ASSERT_EQ(queue->currentLevelMeterDB(levels), noErr);
    EXPECT_NEAR(levels[0].mAveragePower, -6.02, 0.01);

    // Disposing closes the sink, and the queue then refuses start with DisposalPending.
    EXPECT_EQ(queue->dispose(true), noErr);
    EXPECT_TRUE(record->wasClosed());
    EXPECT_EQ(queue->start(), kAudioQueueErr_DisposalPending);
}

// A buffer's trim leaves out the first frames of the sound; a trim longer than the
// buffer goes on into the next one.
TEST(AudioQueue, TrimmedFramesAtTheStartAreNeverPlayed)
{
    auto record = std::make_shared<RecordingSink::Record>();
    QueueEvents events;
    auto queue = makeQueue(pcmMono(), events, record);
    // A trim of 500 frames drops all 400 of the first buffer and 100 of the second, leaving 300
    // samples, all ±200.
    ASSERT_EQ(queue->enqueueBufferWithParameters(filledBuffer(*queue, 100, 400), 0, nullptr, 500), noErr);
    ASSERT_EQ(queue->enqueueBuffer(filledBuffer(*queue, 200, 400), 0, nullptr), noErr);
    EXPECT_EQ(queue->start(), noErr);
    EXPECT_EQ(queue->stop(false), noErr);
    ASSERT_TRUE(events.waitFor([&] { return events.running.size() == 2; }));
    auto samples = record->samples();
    ASSERT_EQ(samples.size(), 300u);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 200 || s == -200; }));
}

TEST(AudioQueue, StopAtOnceHandsBackHeldBuffersAndPauseHolds)
{
    auto record = std::make_shared<RecordingSink::Record>();
    // Held writes block the sink so that the test can pause while a write is under way.
    record->holdWrites();
    QueueEvents events;
    auto queue = makeQueue(pcmMono(), events, record);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(queue->enqueueBuffer(filledBuffer(*queue, 1000, 100), 0, nullptr), noErr);
    EXPECT_EQ(queue->start(), noErr);
    ASSERT_TRUE(record->waitForHeldWrite());
    EXPECT_EQ(queue->pause(), noErr);
    // Lets exactly the held write through, so one buffer comes back.
    record->allowWrites(1);
    ASSERT_TRUE(events.waitFor([&] { return events.buffersBack == 1; }));
    // Paused: nothing more reaches the sink although writes would pass.
    record->releaseAll();
    EXPECT_EQ(record->writes(), 1u);
    // stop(true) ends at once and returns the three unwritten buffers, so 1 + 3 = 4 come back with
    // still one write.
    EXPECT_EQ(queue->stop(true), noErr);
    ASSERT_TRUE(events.waitFor([&] { return events.running.size() == 2 && events.buffersBack == 4; }));
    EXPECT_EQ(events.running.back(), false);
    EXPECT_EQ(record->writes(), 1u);
}

TEST(AudioQueue, DecodesLayerThreePacketsAndRefusesBadCalls)
{
    auto record = std::make_shared<RecordingSink::Record>();
    QueueEvents events;
    AudioStreamBasicDescription mp3;
    mp3.mSampleRate = 44100;
    mp3.mFormatID = kAudioFormatMPEGLayer3;
    mp3.mChannelsPerFrame = 1;
    mp3.mFramesPerPacket = 1152;
    auto queue = makeQueue(mp3, events, record);
    Bytes frames = repeat(silentFrame(5), 4);
    AudioQueueBuffer* buffer = nullptr;
    ASSERT_EQ(queue->allocateBuffer(1024, &buffer), noErr);
    // Four 208-byte frames are packed back to back, described at offsets 0, 208, 416 and 624 with
    // no variable frames.
    std::memcpy(buffer->mAudioData, frames.data(), 4 * 208);
    buffer->mAudioDataByteSize = 4 * 208;
    AudioStreamPacketDescription descs[4];
    for (int i = 0; i < 4; ++i)
        descs[i] = { i * 208, 0, 208 };
    ASSERT_EQ(queue->enqueueBuffer(buffer, 4, descs), noErr);
    // A buffer already waiting in the queue can't be enqueued again.
    EXPECT_EQ(queue->enqueueBuffer(buffer, 4, descs), kAudioQueueErr_BufferInQueue);
    AudioStreamPacketDescription outside { 900, 0, 208 };
    AudioQueueBuffer* second = nullptr;
    ASSERT_EQ(queue->allocateBuffer(1024, &second), noErr);
    second->mAudioDataByteSize = 1000;
    // The description ends at 900 + 208 = 1108, past the buffer's 1000 bytes.
    EXPECT_EQ(queue->enqueueBuffer(second, 1, &outside), kAudioQueueErr_InvalidParameter);
    second->mAudioDataByteSize = 0;
    EXPECT_EQ(queue->enqueueBuffer(second, 0, nullptr), kAudioQueueErr_BufferEmpty);
    AudioQueueBuffer stranger;
    stranger.mAudioDataByteSize = 1;
    // This buffer was not allocated by the queue.
    EXPECT_EQ(queue->enqueueBuffer(&stranger, 0, nullptr), kAudioQueueErr_InvalidBuffer);

    EXPECT_EQ(queue->start(), noErr);
    EXPECT_EQ(queue->stop(false), noErr);
    ASSERT_TRUE(events.waitFor([&] { return events.running.size() == 2; }));
    EXPECT_EQ(record->sampleRate(), 44100u);
    auto samples = record->samples();
    // Silent frames decode to zero samples, and at least two packets of 1152 frames must reach the
    // sink.
    EXPECT_GE(samples.size(), 2u * 1152u);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }));

    AudioStreamBasicDescription unknown = mp3;
    unknown.mFormatID = fourCC("alac");
    std::shared_ptr<AudioQueue> refused;
    // An unsupported format is refused at creation, and the out pointer stays null.
    EXPECT_NE(AudioQueue::newOutput(
                  unknown, [](AudioQueue&, AudioQueueBuffer*) {}, refused),
        noErr);
    EXPECT_EQ(refused, nullptr);
}

TEST(AudioSession, AnswersStatusesAndDeliversInterruptions)
{
    auto& session = AudioSession::shared();
    // The session is a process-wide singleton, so it is reset here to ignore earlier tests and
    // again at the end to leave none of this state behind.
    session.resetForTesting();
    // Any change before initialize is refused as not initialized.
    EXPECT_EQ(session.setActive(true), kAudioSessionNotInitialized);
    std::vector<InterruptionState> seen;
    EXPECT_EQ(session.initialize([&](InterruptionState state) { seen.push_back(state); }), noErr);
    EXPECT_EQ(session.initialize(nullptr), kAudioSessionAlreadyInitialized);
    EXPECT_EQ(session.setCategory(kAudioSessionCategory_AmbientSound), noErr);
    EXPECT_EQ(session.setCategory(fourCC("none")), kAudioParamError);
    FourCharCode category = 0;
    EXPECT_EQ(session.category(category), noErr);
    EXPECT_EQ(category, kAudioSessionCategory_AmbientSound);
    EXPECT_EQ(session.setActive(true), noErr);
    // Beginning an interruption deactivates the session and calls the handler with Begin; ending
    // calls it with End.
    session.beginInterruption();
    EXPECT_FALSE(session.isActive());
    session.endInterruption();
    EXPECT_EQ(seen, (std::vector<InterruptionState> { InterruptionState::Begin, InterruptionState::End }));
    // statusLine writes the call name, "err", the status as four characters and its decimal value.
    EXPECT_EQ(statusLine("AudioQueueStart", kAudioFileStreamError_InvalidFile), "AudioQueueStart err dta? 1685348671");
    session.resetForTesting();
}
