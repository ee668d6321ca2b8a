/*
 * Turns MP3 bytes that arrive in pieces into whole frames, each delivered as one packet.
 * parseBytes queues any bytes fed from inside a callback. Each piece goes through parsePiece into
 * the m_pending buffer, and parseBuffered walks that buffer for frame headers. A leading ID3 tag
 * is handled by skipLeadingTag. The first frame is checked by isMetadataFrame and encoderTag, and
 * it fixes m_first, the format that every later header must match. After each piece, the packets
 * callback gets all frames found in that piece at once. The accessors read state that this parse
 * sets.
 */
#include "platform/audio/AudioFileStream.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

AudioFileStream::AudioFileStream(PropertyListener listener, PacketsCallback packets)
    : m_listener(std::move(listener)),
      m_packets(std::move(packets))
{
}

AudioFileStream::~AudioFileStream() = default;

OSStatus AudioFileStream::open(
    FourCharCode fileType, PropertyListener listener, PacketsCallback packets, std::unique_ptr<AudioFileStream>& out)
{
    // Cleared first, so every failure leaves the caller with no stream.
    out.reset();
    if (!packets)
        return kAudioParamError;
    if (fileType != kAudioFileMP3Type)
        return kAudioFileStreamError_UnsupportedFileType;
    out.reset(new AudioFileStream(std::move(listener), std::move(packets)));
    return noErr;
}

OSStatus AudioFileStream::close()
{
    m_closed = true;
    m_deferred.clear();
    m_pending.clear();
    // Releases the partial frame's memory. Later parseBytes calls fail with kAudioParamError, and
    // a parse already under way stops at its next m_closed check.
    m_pending.shrink_to_fit();
    return noErr;
}

OSStatus AudioFileStream::dataFormat(AudioStreamBasicDescription& out) const
{
    if (!m_first)
        return kAudioFileStreamError_ValueUnknown;
    out = {};
    out.mSampleRate = m_first->sampleRate;
    out.mFormatID = kAudioFormatMPEGLayer3;
    // Only the header-derived fields are filled; every other field stays zero from the reset
    // above.
    out.mFramesPerPacket = m_first->samplesPerFrame();
    out.mChannelsPerFrame = m_first->channels;
    return noErr;
}

OSStatus AudioFileStream::packetTableInfo(AudioFilePacketTableInfo& out) const
{
    if (!m_packetTable)
        return kAudioFileStreamError_ValueUnknown;
    out = *m_packetTable;
    return noErr;
}

OSStatus AudioFileStream::magicCookie(std::vector<std::uint8_t>& out) const
{
    out.clear();
    return kAudioFileStreamError_ValueUnknown;
}

std::uint32_t AudioFileStream::maximumPacketSize() const
{
    // Before any packet has been seen, the format's upper bound stands in, so a consumer can size
    // buffers at the ready notification.
    return m_maxPacket ? m_maxPacket : kMaxMpegFrameLength;
}

bool AudioFileStream::isMetadataFrame(const std::uint8_t* frame, const MpegFrameHeader& header) const
{
    std::uint32_t length = header.frameLength();
    std::uint32_t xing = 4 + header.sideInfoLength();
    // Each tag needs its four bytes inside the frame. Xing/Info sits right after the side
    // information, VBRI at a fixed 32 bytes past the 4-byte header.
    auto has = [&](std::uint32_t at, const char* tag) { return at + 4 <= length && std::memcmp(frame + at, tag, 4) == 0; };
    return has(xing, "Xing") || has(xing, "Info") || has(4 + 32, "VBRI");
}

// The encoder's tag after a Xing or Info header: its delay and padding (two 12-bit
// numbers, 21 bytes in), to which the decoder's own delay of 529 frames is added.
std::optional<AudioFilePacketTableInfo> AudioFileStream::encoderTag(const std::uint8_t* frame, const MpegFrameHeader& header)
{
    constexpr std::int32_t kDecoderDelay = 529;
    const std::size_t length = header.frameLength();
    std::size_t at = 4 + header.sideInfoLength();
    // Eight bytes are needed: the tag and its 32-bit big-endian flags word.
    if (at + 8 > length || (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0))
        return std::nullopt;
    const std::uint32_t flags
        = std::uint32_t(frame[at + 4]) << 24 | std::uint32_t(frame[at + 5]) << 16 | std::uint32_t(frame[at + 6]) << 8 | frame[at + 7];
    at += 8;
    std::optional<std::uint32_t> frames;
    // Flag bit 1 means a frame count follows. Bits 2, 4 and 8 add fields of 4, 100 and 4 bytes
    // that are only stepped over on the next line.
    if (flags & 1) {
        if (at + 4 > length)
            return std::nullopt;
        frames = std::uint32_t(frame[at]) << 24 | std::uint32_t(frame[at + 1]) << 16 | std::uint32_t(frame[at + 2]) << 8 | frame[at + 3];
        at += 4;
    }
    at += (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // The encoder tag takes 24 bytes, and a zero first byte is treated as no tag.
    if (at + 24 > length || frame[at] == 0)
        return std::nullopt;
    // Example: bytes 21 to 23 of 0x02, 0x40, 0x7C give a delay of 36 and a padding of 124. That
    // makes priming 565 and remainder max(0, 124 - 529) = 0. With 100 frames of 1152 samples, the
    // valid frames are 115200 - 565 = 114635.
    const std::int32_t delay = std::int32_t(frame[at + 21]) << 4 | frame[at + 22] >> 4;
    const std::int32_t padding = (std::int32_t(frame[at + 22]) & 0x0F) << 8 | frame[at + 23];
    AudioFilePacketTableInfo info;
    info.mPrimingFrames = delay + kDecoderDelay;
    info.mRemainderFrames = std::max(0, padding - kDecoderDelay);
    // Without a nonzero frame count, mNumberValidFrames keeps its -1.
    if (frames && *frames)
        info.mNumberValidFrames
            = std::max<std::int64_t>(0, std::int64_t(*frames) * header.samplesPerFrame() - info.mPrimingFrames - info.mRemainderFrames);
    return info;
}

OSStatus AudioFileStream::parseBytes(const void* data, std::size_t length, std::uint32_t flags)
{
    if (m_closed)
        return kAudioParamError;
    if (length && !data)
        return kAudioParamError;
    auto bytes = static_cast<const std::uint8_t*>(data);
    // Bytes fed from inside a callback wait until the piece being parsed is done with: the
    // parser is still reading the pending buffer that they would grow.
    if (m_parsing) {
        m_deferred.push_back({ std::vector<std::uint8_t>(bytes, bytes + length), flags });
        return noErr;
    }
    m_parsing = true;
    OSStatus status = parsePiece(bytes, length, flags);
    // Deferred pieces are parsed in arrival order, and only while each one succeeds and the stream
    // stays open.
    while (status == noErr && !m_deferred.empty() && !m_closed) {
        Piece piece = std::move(m_deferred.front());
        m_deferred.pop_front();
        status = parsePiece(piece.bytes.data(), piece.bytes.size(), piece.flags);
    }
    // Whatever is still deferred after a failure or a close is dropped, so the next outer call
    // starts empty.
    m_deferred.clear();
    m_parsing = false;
    return status;
}

OSStatus AudioFileStream::parsePiece(const std::uint8_t* bytes, std::size_t length, std::uint32_t flags)
{
    if (m_closed)
        return noErr;
    // The parser finds its way back to frame boundaries on its own, so a discontinuity only
    // drops the partial frame that the new bytes do not continue.
    if (flags & kAudioFileStreamParseFlag_Discontinuity)
        m_pending.clear();

    // An ID3v2 tag is skipped by counting, so that a large picture in it costs nothing.
    if (m_tagRemaining) {
        // The skip is capped at this piece's length. A tag bigger than the piece keeps a remainder
        // for the following pieces.
        std::size_t skip = std::min<std::uint64_t>(m_tagRemaining, length);
        m_tagRemaining -= skip;
        m_skipped += skip;
        bytes += skip;
        length -= skip;
    }
    m_pending.insert(m_pending.end(), bytes, bytes + length);

    std::vector<std::uint8_t> out;
    std::vector<AudioStreamPacketDescription> descs;
    OSStatus status = parseBuffered(out, descs);
    // One callback per piece, covering every frame parsed from it. Offsets in descs are relative
    // to the start of out.
    if (!descs.empty()) {
        m_packetCount += descs.size();
        m_packets(std::uint32_t(out.size()), std::uint32_t(descs.size()), out.data(), descs.data());
    }
    return status;
}

std::optional<OSStatus> AudioFileStream::skipLeadingTag(std::vector<std::uint8_t>& out, std::vector<AudioStreamPacketDescription>& descs)
{
    // A buffer holding only "I" or "ID" also matches, so the parser waits for more bytes rather
    // than treating them as junk.
    std::size_t prefix = std::min<std::size_t>(m_pending.size(), 3);
    if (std::memcmp(m_pending.data(), "ID3", prefix) != 0)
        return std::nullopt;
    if (m_pending.size() < 10)
        return noErr; // too little yet to tell a tag from a frame
    const std::uint8_t* h = m_pending.data();
    // The size bytes hold 7 bits each, and a set top bit means the data is not a valid tag.
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80)
        return kAudioFileStreamError_InvalidFile;
    // Example: bytes 0, 0, 2, 1 give 2 << 7 | 1 = 257. The 10-byte header makes that 267, and a
    // set flag bit 0x10 adds a 10-byte footer for 277.
    std::uint64_t size = (std::uint64_t(h[6]) << 21) | (std::uint64_t(h[7]) << 14) | (std::uint64_t(h[8]) << 7) | h[9];
    size += 10 + ((h[5] & 0x10) ? 10 : 0);
    // Only the part already buffered is erased here; m_tagRemaining carries the rest, and
    // parsePiece counts it off later input.
    std::size_t here = std::min<std::uint64_t>(size, m_pending.size());
    m_skipped += here;
    m_tagRemaining = size - here;
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(here));
    // Another tag may follow (some writers append one per edit).
    if (m_tagRemaining)
        return noErr;
    return parseBuffered(out, descs);
}

OSStatus AudioFileStream::parseBuffered(std::vector<std::uint8_t>& out, std::vector<AudioStreamPacketDescription>& descs)
{
    if (m_pending.empty())
        return noErr;
    std::size_t pos = 0;
    auto consume = [&] { m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(pos)); };

    // m_atStart stays true until a frame is accepted, so the recursion through skipLeadingTag
    // skips tags that follow one another.
    if (m_atStart && m_tagRemaining == 0) {
        if (auto status = skipLeadingTag(out, descs))
            return *status;
    }

    for (;;) {
        std::size_t available = m_pending.size() - pos;
        if (available < 4)
            break;
        const std::uint8_t* at = m_pending.data() + pos;
        auto header = MpegFrameHeader::parse(at, available);
        // Once the format is fixed, a header that disagrees with the first frame counts as junk,
        // like no header at all.
        if (header && m_first && !header->sameStreamAs(*m_first))
            header.reset();
        if (!header) {
            ++pos;
            ++m_skipped;
            // m_junkRun is a member, so a junk run that spans several pieces still counts toward
            // kMaxJunkBytes.
            if (++m_junkRun > kMaxJunkBytes) {
                consume();
                m_pending.clear();
                return kAudioFileStreamError_InvalidFile;
            }
            continue;
        }
        std::uint32_t frameLength = header->frameLength();
        // The first frame must be confirmed by a second header right after it, so that a
        // stray sync pattern in junk does not decide the stream's format.
        std::size_t needed = m_first ? frameLength : frameLength + 4;
        // Leaving the loop keeps the incomplete frame in m_pending, to be completed by the next
        // piece.
        if (available < needed)
            break;
        if (!m_first) {
            auto next = MpegFrameHeader::parse(at + frameLength, 4);
            if (!next || !next->sameStreamAs(*header)) {
                ++pos;
                ++m_skipped;
                if (++m_junkRun > kMaxJunkBytes) {
                    m_pending.clear();
                    return kAudioFileStreamError_InvalidFile;
                }
                continue;
            }
        }
        m_junkRun = 0;
        m_atStart = false;
        // Only the first frame can be a Xing/Info/VBRI header. Its bytes are counted as skipped
        // and it is not delivered as a packet.
        bool metadata = !m_first && isMetadataFrame(at, *header);
        if (metadata)
            m_packetTable = encoderTag(at, *header);
        if (!m_first) {
            // Set before the listener runs, so dataFormat and packetTableInfo already answer from
            // inside it.
            m_first = header;
            m_ready = true;
            // The listener may read the format and set up its consumer before any packet.
            if (m_listener)
                m_listener(*this, kAudioFileStreamProperty_ReadyToProducePackets);
            if (m_closed)
                return noErr;
        }
        if (metadata) {
            m_skipped += frameLength;
        } else {
            AudioStreamPacketDescription desc;
            desc.mStartOffset = std::int64_t(out.size());
            desc.mDataByteSize = frameLength;
            desc.mVariableFramesInPacket = 0;
            out.insert(out.end(), at, at + frameLength);
            descs.push_back(desc);
            m_maxPacket = std::max(m_maxPacket, frameLength);
        }
        pos += frameLength;
    }
    consume();
    return noErr;
}

}
