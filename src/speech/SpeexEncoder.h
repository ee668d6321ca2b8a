#pragma once

// SpeexEncoder: the recorder's encoder for the speech platform's recognition, which takes
// Speex. Narrow band, 8000 samples a second, 160-sample frames; each encoded frame is
// written as one byte with its length followed by its bytes. Samples that do not fill a
// frame wait for the next call; finishing pads the last frame with silence.

#include "speech/AudioEncoder.h"

#include "platform/foundation/Value.h"

#include <speex/speex_bits.h>

#include <vector>

class SpeexEncoder : public AudioEncoder {
public:
    static constexpr std::uint32_t kSampleRate = 8000;

    SpeexEncoder();
    ~SpeexEncoder() override;
    SpeexEncoder(const SpeexEncoder&) = delete;
    SpeexEncoder& operator=(const SpeexEncoder&) = delete;

    bool audioEncoderStart() override;
    bool audioEncoderEncodeSamples(const std::int16_t* samples, std::size_t count) override;
    bool audioEncoderFinish(bool keep) override;
    std::uint32_t audioEncoderInputSampleRate() override { return kSampleRate; }
    std::uint32_t audioEncoderInputPacketSize() override { return m_frameSize; }

    // The last kept recording (empty after a dropped one).
    const platform::Data& encodedData() const { return m_result; }

private:
    bool encodeFrame(std::vector<std::int16_t>& frame);

    void* m_state { nullptr };
    SpeexBits m_bits {};
    std::uint32_t m_frameSize { 160 };
    bool m_started { false };
    std::vector<std::int16_t> m_pending;
    platform::Data m_output;
    platform::Data m_result;
};
