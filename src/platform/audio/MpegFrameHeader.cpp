/*
 * Decodes a four-byte MPEG layer III frame header into version, bit rate, sample rate, padding,
 * channel count and CRC flag. Any header with a reserved or unusable field is rejected. From an
 * accepted header it derives the frame's length in bytes and its side-information size.
 */
#include "platform/audio/MpegFrameHeader.h"

namespace platform::audio {

namespace {

constexpr std::uint32_t kBitRatesV1[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
constexpr std::uint32_t kBitRatesV2[16] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 };
constexpr std::uint32_t kSampleRatesV1[3] = { 44100, 48000, 32000 };

}

std::optional<MpegFrameHeader> MpegFrameHeader::parse(const std::uint8_t* bytes, std::size_t length)
{
    // Frame sync requires a first byte of 0xFF and the top three bits of the second byte set.
    if (length < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return std::nullopt;
    MpegFrameHeader header;
    switch ((bytes[1] >> 3) & 3) {
    case 0:
        header.version = Version::MPEG25;
        break;
    case 2:
        header.version = Version::MPEG2;
        break;
    case 3:
        header.version = Version::MPEG1;
        break;
    default:
        return std::nullopt;
    }
    if (((bytes[1] >> 1) & 3) != 1) // layer III
        return std::nullopt;
    header.crcProtected = (bytes[1] & 1) == 0;
    unsigned bitRateIndex = bytes[2] >> 4;
    unsigned sampleRateIndex = (bytes[2] >> 2) & 3;
    if (bitRateIndex == 0 || bitRateIndex == 15 || sampleRateIndex == 3)
        return std::nullopt;
    // MPEG-2 and MPEG-2.5 share the second table, and the table value times 1000 gives bits per
    // second.
    header.bitRate = (header.version == Version::MPEG1 ? kBitRatesV1 : kBitRatesV2)[bitRateIndex] * 1000;
    header.sampleRate = kSampleRatesV1[sampleRateIndex];
    // For example, index 1 gives 48000 Hz for MPEG-1, 24000 for MPEG-2 and 12000 for MPEG-2.5.
    if (header.version == Version::MPEG2)
        header.sampleRate /= 2;
    else if (header.version == Version::MPEG25)
        header.sampleRate /= 4;
    header.padding = (bytes[2] >> 1) & 1;
    // Channel mode 3 is mono, and every other mode counts as two channels.
    header.channels = (bytes[3] >> 6) == 3 ? 1 : 2;
    return header;
}

std::uint32_t MpegFrameHeader::frameLength() const
{
    std::uint32_t factor = version == Version::MPEG1 ? 144 : 72;
    // Integer division: MPEG-1 at 128000 bit/s and 44100 Hz gives 144 × 128000 / 44100 = 417
    // bytes, or 418 when padded.
    return factor * bitRate / sampleRate + (padding ? 1 : 0);
}

std::uint32_t MpegFrameHeader::sideInfoLength() const
{
    if (version == Version::MPEG1)
        return channels == 1 ? 17 : 32;
    return channels == 1 ? 9 : 17;
}

}
