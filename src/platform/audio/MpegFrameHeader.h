#pragma once

// The four-byte header of an MPEG audio frame (layer III only: the sound the system
// streams and decodes). parse() accepts a header only when every field is valid:
// frame sync, a known version, layer III, a bit rate other than "free" and "bad", a known
// sample rate.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::audio {

struct MpegFrameHeader {
    enum class Version { MPEG1, MPEG2, MPEG25 };

    Version version { Version::MPEG1 };
    std::uint32_t bitRate { 0 }; // bits per second
    std::uint32_t sampleRate { 0 };
    bool padding { false };
    std::uint32_t channels { 2 };
    bool crcProtected { false };

    static std::optional<MpegFrameHeader> parse(const std::uint8_t* bytes, std::size_t length);

    std::uint32_t frameLength() const;
    std::uint32_t samplesPerFrame() const { return version == Version::MPEG1 ? 1152 : 576; }
    std::uint32_t sideInfoLength() const;
    // Frames of one stream agree on version, layer and sample rate; a header that does not
    // is taken for a false sync in the middle of data.
    bool sameStreamAs(const MpegFrameHeader& other) const { return version == other.version && sampleRate == other.sampleRate; }
};

// The longest layer III frame (MPEG-1 at 320 kbit/s and 32 kHz, padded).
inline constexpr std::uint32_t kMaxMpegFrameLength = 1441;

}
