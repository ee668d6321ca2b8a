/*
 * Decides whether bytes start with MPEG audio by skipping any leading ID3v2 tag, then requiring
 * one parsable frame that either ends exactly at the buffer's end or is followed by a second
 * parsable frame.
 */
#include "speech/MP3Frames.h"

#include "platform/audio/MpegFrameHeader.h"

bool holdsMP3Frames(std::span<const std::uint8_t> bytes)
{
    std::size_t offset = 0;
    // An ID3v2 tag: "ID3", version, flags, then its size in four 7-bit bytes.
    if (bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        std::size_t size = 0;
        for (int i = 6; i < 10; ++i) {
            if (bytes[i] & 0x80)
                return false;
            size = (size << 7) | bytes[i];
        }
        // A set footer flag (0x10) adds ten more bytes; for example, size bytes 0, 0, 2, 1 give
        // 257, so the frames start at byte 267.
        offset = 10 + size + ((bytes[5] & 0x10) ? 10 : 0);
    }
    auto frameAt = [&](std::size_t at) {
        return at < bytes.size() ? platform::audio::MpegFrameHeader::parse(bytes.data() + at, bytes.size() - at) : std::nullopt;
    };
    auto first = frameAt(offset);
    if (!first)
        return false;
    const std::size_t next = offset + first->frameLength();
    return next == bytes.size() || frameAt(next).has_value();
}
