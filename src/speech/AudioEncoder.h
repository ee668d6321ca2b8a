#pragma once

// AudioEncoder: what the recorder hands the recorded samples to while it records.

#include <cstddef>
#include <cstdint>

class AudioEncoder {
public:
    virtual ~AudioEncoder() = default;
    virtual bool audioEncoderStart() = 0;
    virtual bool audioEncoderEncodeSamples(const std::int16_t* samples, std::size_t count) = 0;
    // Ends the encoding: true keeps the result, false drops it. Answers success.
    virtual bool audioEncoderFinish(bool keep) = 0;
    virtual std::uint32_t audioEncoderInputSampleRate() = 0;
    // Samples per packet.
    virtual std::uint32_t audioEncoderInputPacketSize() = 0;
};
