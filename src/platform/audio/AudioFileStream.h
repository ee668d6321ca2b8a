#pragma once

// AudioFileStream: the file-stream packet parser. Bytes of a sound file are fed in pieces
// as they arrive (parseBytes); the parser finds the audio packets and hands them to the
// packets callback with one description each, after announcing through the property
// listener that it is ready to produce packets (its data format is known then).
//
// MPEG layer III is the format understood: an ID3v2 tag in front is skipped (its size
// only counted, never buffered), a Xing/Info/VBRI header frame is metadata and no packet
// (the encoder's tag in it tells the priming and remainder frames, the packet table),
// frames of any bit rate (constant or variable) are packets. Junk between frames is
// skipped by looking for the next header that agrees with the stream, but never more than
// kMaxJunkBytes in a row: past that the data is not a sound and parsing fails. The parser
// holds at most one partial frame between calls. Other file types are refused at open().
//
// Callbacks run on the thread that calls parseBytes, before it returns. A callback may feed
// more bytes: they are parsed after the piece in hand, before the outer call returns.

#include "platform/audio/AudioTypes.h"
#include "platform/audio/MpegFrameHeader.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::audio {

inline constexpr FourCharCode kAudioFileStreamProperty_ReadyToProducePackets = fourCC("redy");
inline constexpr FourCharCode kAudioFileStreamProperty_DataFormat = fourCC("dfmt");
inline constexpr FourCharCode kAudioFileStreamProperty_PacketTableInfo = fourCC("pnfo");
inline constexpr std::uint32_t kAudioFileStreamParseFlag_Discontinuity = 1;

// Of the decoded frames, the first mPrimingFrames are the encoder's and decoder's delay and
// the last mRemainderFrames padding; mNumberValidFrames is the rest, -1 when not known (a
// stream sent while it is made).
struct AudioFilePacketTableInfo {
    std::int64_t mNumberValidFrames { -1 };
    std::int32_t mPrimingFrames { 0 };
    std::int32_t mRemainderFrames { 0 };
};

class AudioFileStream {
public:
    using PropertyListener = std::function<void(AudioFileStream&, FourCharCode propertyID)>;
    using PacketsCallback = std::function<void(
        std::uint32_t numberBytes, std::uint32_t numberPackets, const void* data, const AudioStreamPacketDescription* packetDescriptions)>;

    static constexpr std::size_t kMaxJunkBytes = 64 * 1024;

    static OSStatus open(FourCharCode fileType, PropertyListener listener, PacketsCallback packets, std::unique_ptr<AudioFileStream>& out);
    ~AudioFileStream();

    OSStatus parseBytes(const void* data, std::size_t length, std::uint32_t flags = 0);
    OSStatus close();

    bool readyToProducePackets() const { return m_ready; }
    // The stream's format: known once ready.
    OSStatus dataFormat(AudioStreamBasicDescription& out) const;
    // The packet table from the encoder's tag in the stream's first frame: known once
    // ready, kAudioFileStreamError_ValueUnknown when the stream has no such tag.
    OSStatus packetTableInfo(AudioFilePacketTableInfo& out) const;
    // MP3 carries no magic cookie: kAudioFileStreamError_ValueUnknown.
    OSStatus magicCookie(std::vector<std::uint8_t>& out) const;
    // The largest packet seen so far (or the format's upper bound before any).
    std::uint32_t maximumPacketSize() const;
    std::uint64_t packetCount() const { return m_packetCount; }
    std::uint64_t skippedBytes() const { return m_skipped; }

private:
    AudioFileStream(PropertyListener listener, PacketsCallback packets);
    struct Piece {
        std::vector<std::uint8_t> bytes;
        std::uint32_t flags { 0 };
    };
    OSStatus parsePiece(const std::uint8_t* bytes, std::size_t length, std::uint32_t flags);
    OSStatus parseBuffered(std::vector<std::uint8_t>& out, std::vector<AudioStreamPacketDescription>& descs);
    // A tag before the first frame: skipped, then the status of what follows it. Nothing
    // when the buffered bytes do not start with one.
    std::optional<OSStatus> skipLeadingTag(std::vector<std::uint8_t>& out, std::vector<AudioStreamPacketDescription>& descs);
    bool isMetadataFrame(const std::uint8_t* frame, const MpegFrameHeader& header) const;
    static std::optional<AudioFilePacketTableInfo> encoderTag(const std::uint8_t* frame, const MpegFrameHeader& header);

    PropertyListener m_listener;
    PacketsCallback m_packets;
    std::vector<std::uint8_t> m_pending;
    bool m_parsing { false };
    std::deque<Piece> m_deferred;
    std::optional<MpegFrameHeader> m_first;
    std::optional<AudioFilePacketTableInfo> m_packetTable;
    bool m_ready { false };
    bool m_atStart { true };
    bool m_closed { false };
    std::uint64_t m_tagRemaining { 0 };
    std::size_t m_junkRun { 0 };
    std::uint32_t m_maxPacket { 0 };
    std::uint64_t m_packetCount { 0 };
    std::uint64_t m_skipped { 0 };
};

}
