#pragma once

// AudioDecoder: what the player plays from. The player starts it, asks for its stream
// format, magic cookie and buffer size, then has it fill one output buffer after another
// until a fill gives no bytes.

#include "platform/audio/AudioQueue.h"
#include "platform/audio/AudioTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    virtual bool audioDecoderStart(int parameter) = 0;
    virtual bool audioDecoderStop() = 0;
    virtual bool audioDecoderGetStreamFormat(platform::audio::AudioStreamBasicDescription& format) = 0;
    // Possibly empty bytes; nothing on failure.
    virtual std::optional<std::vector<std::uint8_t>> audioDecoderGetMagicCookie() = 0;
    virtual std::uint32_t audioDecoderGetBufferSizeInBytes() = 0;
    // Fills the buffer (its data size set to the bytes written); out: the packets read and
    // their descriptions (none for constant-size packets).
    virtual bool audioDecoderFillBuffer(platform::audio::AudioQueueBuffer& buffer, std::uint32_t& packetsRead,
        std::vector<platform::audio::AudioStreamPacketDescription>& packetDesc)
        = 0;
};
