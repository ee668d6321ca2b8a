/*
 * Builds one silent mono MPEG audio frame holding an "Info" header and the encoder's tag, which
 * carries the encoder delay. encoderDelayFrame picks the version bits from the sample rate, takes
 * the smallest bit rate whose frame fits the tag, writes the header and tag fields, then seals the
 * tag with tagCRC.
 */
#include "speechservice/EncoderDelayFrame.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace speechservice {

namespace {

// CRC-16 with the polynomial 0x8005, bits taken low first (as the encoder's tag has it).
std::uint16_t tagCRC(const std::string& bytes, std::size_t length)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= std::uint8_t(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

}

std::string encoderDelayFrame(int sampleRate, int encoderDelay, const char* encoderName)
{
    struct Rate {
        int rate;
        std::uint8_t versionBits; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        std::uint8_t index;
    };
    static constexpr std::array<Rate, 9> rates { { { 44100, 3, 0 }, { 48000, 3, 1 }, { 32000, 3, 2 }, { 22050, 2, 0 }, { 24000, 2, 1 },
        { 16000, 2, 2 }, { 11025, 0, 0 }, { 12000, 0, 1 }, { 8000, 0, 2 } } };
    auto rate = std::find_if(rates.begin(), rates.end(), [&](const Rate& r) { return r.rate == sampleRate; });
    // Any sample rate not in the table gives an empty frame.
    if (rate == rates.end())
        return {};
    const bool mpeg1 = rate->versionBits == 3;
    static constexpr std::array<int, 15> mpeg1Kbps { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    static constexpr std::array<int, 15> mpeg2Kbps { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
    const auto& kbps = mpeg1 ? mpeg1Kbps : mpeg2Kbps;

    // Mono: the side information is 17 bytes (MPEG-1) or 9; then "Info", the flags (none of
    // the optional fields) and the encoder's 36-byte tag.
    const std::size_t sideInfo = mpeg1 ? 17 : 9;
    // The tag follows the 4-byte frame header, the side information and the 8 bytes of "Info" and
    // flags; at 44100 Hz that puts it at 4 + 17 + 8 = 29, so 65 bytes are needed.
    const std::size_t tagAt = 4 + sideInfo + 8;
    const std::size_t needed = tagAt + 36;
    const int perKbps = mpeg1 ? 144000 : 72000;
    std::size_t index = 1;
    // Index 0 is skipped. At 44100 Hz, index 1 gives 144000 * 32 / 44100 = 104 bytes, which is at
    // least 65, so the frame is 104 bytes at 32 kbps. At 8000 Hz, 72000 * 8 / 8000 = 72 bytes
    // covers the 57 needed.
    while (index < kbps.size() && std::size_t(perKbps * kbps[index] / sampleRate) < needed)
        ++index;
    // If even the highest bit rate is too small, the result is empty.
    if (index == kbps.size())
        return {};
    std::string frame(std::size_t(perKbps * kbps[index] / sampleRate), '\0');

    frame[0] = char(0xFF);
    frame[1] = char(0xE0 | rate->versionBits << 3 | 0x02 | 0x01); // layer III, no CRC
    // The bit-rate index goes in the high nibble and the sample-rate index in bits 2-3; the
    // remaining bits stay zero.
    frame[2] = char(index << 4 | std::size_t(rate->index) << 2);
    frame[3] = char(0xC0); // mono
    std::memcpy(&frame[4 + sideInfo], "Info", 4);

    std::string name = encoderName ? encoderName : "";
    // The name is cut or padded with spaces to exactly 9 bytes; a null name writes nine spaces.
    name.resize(9, ' ');
    std::memcpy(&frame[tagAt], name.data(), 9);
    frame[tagAt + 9] = char(0x01); // tag revision 0, constant bit rate
    // The bit-rate byte is capped, so 320 kbps is stored as 255.
    frame[tagAt + 20] = char(std::min(kbps[index], 255));
    // The delay is kept to 12 bits and written in the top 12 bits of three bytes: 576 (0x240)
    // gives 0x24, then 0x00. The low nibble of the second byte and all of the third stay zero.
    const int delay = std::clamp(encoderDelay, 0, 0xFFF);
    frame[tagAt + 21] = char(delay >> 4);
    frame[tagAt + 22] = char((delay & 0x0F) << 4);
    frame[tagAt + 23] = 0;
    // The CRC covers everything from the frame's first byte up to the tag's last two bytes, and it
    // is stored there high byte first.
    const std::uint16_t crc = tagCRC(frame, tagAt + 34);
    frame[tagAt + 34] = char(crc >> 8);
    frame[tagAt + 35] = char(crc & 0xFF);
    return frame;
}

}
