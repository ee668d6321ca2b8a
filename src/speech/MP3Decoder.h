#pragma once

// MP3Decoder: an audio decoder over MP3 bytes held in memory. Starting it parses the
// bytes into packets (an ID3 tag and Xing/Info frames are skipped); each fill copies the
// next packets, as many as fit the player's buffer, with their descriptions. The queue
// the player plays through decodes the packets.

#include "speech/AudioDecoder.h"

#include "platform/audio/AudioFileStream.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <vector>

class MP3Decoder : public AudioDecoder {
public:
    static constexpr std::uint32_t kMaxBufferSize = 16384;

    ~MP3Decoder() override { cleanup(); }

    bool setAudioData(const platform::Data& data);

    bool audioDecoderStart(int parameter) override;
    bool audioDecoderStop() override;
    bool audioDecoderGetStreamFormat(platform::audio::AudioStreamBasicDescription& format) override;
    std::optional<std::vector<std::uint8_t>> audioDecoderGetMagicCookie() override;
    std::uint32_t audioDecoderGetBufferSizeInBytes() override { return m_maxBufferSize; }
    bool audioDecoderFillBuffer(platform::audio::AudioQueueBuffer& buffer, std::uint32_t& packetsRead,
        std::vector<platform::audio::AudioStreamPacketDescription>& packetDesc) override;

    std::uint32_t maxPacketsToRead() const { return m_maxPacketsToRead; }
    std::int64_t currentPacket() const { return m_currentPacket; }

private:
    void cleanup();
    bool isOpen() const;

    platform::Data m_audioData;
    // The parsed file: the packets one after another, and each one's place among them.
    bool m_open { false };
    platform::Data m_packetBytes;
    std::vector<platform::audio::AudioStreamPacketDescription> m_packets;
    platform::audio::AudioStreamBasicDescription m_format;
    std::uint32_t m_maxBufferSize { kMaxBufferSize };
    std::uint32_t m_maxPacketsToRead { 0 };
    bool m_holdsPacketDescriptions { false };
    std::int64_t m_currentPacket { 0 };
    std::uint32_t m_packetsRead { 0 };
};
