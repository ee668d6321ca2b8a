/*
 * Decodes the upload's frames one by one into a single 8 kHz buffer, then resamples that whole
 * buffer to the recognition rate in one call. Every refusal comes back as an error with a
 * description.
 */
#include "speechservice/SpeexUpload.h"

#include <speex/speex.h>
#include <speex/speex_resampler.h>

#include <memory>

namespace speechservice {

namespace {

constexpr int kUploadSampleRate = 8000;
constexpr int kResamplerQuality = 8;

// Owns the decoder and its bits reader, so that every early return below frees both.
struct DecoderState {
    void* state { nullptr };
    SpeexBits bits {};
    DecoderState()
    {
        state = speex_decoder_init(&speex_nb_mode);
        speex_bits_init(&bits);
    }
    ~DecoderState()
    {
        speex_bits_destroy(&bits);
        if (state)
            speex_decoder_destroy(state);
    }
    DecoderState(const DecoderState&) = delete;
    DecoderState& operator=(const DecoderState&) = delete;
};

platform::Error refused(const char* why)
{
    return platform::Error::withDescription(why);
}

}

platform::Result<std::vector<std::int16_t>> decodeSpeexUpload(std::string_view bytes)
{
    if (bytes.empty())
        return refused("the recording is empty");
    DecoderState decoder;
    if (!decoder.state)
        return refused("the Speex decoder cannot start");
    spx_int32_t frameSize = 0;
    speex_decoder_ctl(decoder.state, SPEEX_GET_FRAME_SIZE, &frameSize);
    if (frameSize <= 0)
        return refused("the Speex decoder cannot start");
    spx_int32_t enhance = 1;
    speex_decoder_ctl(decoder.state, SPEEX_SET_ENH, &enhance);

    std::vector<std::int16_t> narrow;
    std::size_t frames = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = static_cast<unsigned char>(bytes[at]);
        // A length of zero, or one that reaches past the end, is refused: with 10 bytes and at 8,
        // only 1 byte follows the length byte, so a length of 5 is cut off.
        if (length == 0 || bytes.size() - at - 1 < length)
            return refused("the recording is not Speex, or it is cut off");
        // At 160 samples a frame and 8000 samples a second, each frame is 20 milliseconds, so 3000
        // frames make one minute.
        if (++frames > kMaxUploadFrames)
            return refused("the recording is longer than a minute");
        // The bits reader takes a non-const buffer but only reads it.
        speex_bits_read_from(&decoder.bits, const_cast<char*>(bytes.data() + at + 1), int(length));
        const std::size_t start = narrow.size();
        narrow.resize(start + std::size_t(frameSize));
        if (speex_decode_int(decoder.state, &decoder.bits, narrow.data() + start) != 0)
            return refused("the recording is not Speex");
        at += 1 + length;
    }

    int error = 0;
    std::unique_ptr<SpeexResamplerState, void (*)(SpeexResamplerState*)> resampler(
        speex_resampler_init(1, kUploadSampleRate, kRecognitionSampleRate, kResamplerQuality, &error), speex_resampler_destroy);
    if (!resampler || error != RESAMPLER_ERR_SUCCESS)
        return refused("the resampler cannot start");
    // Doubling the rate needs twice the samples; the 64 extra give the resampler slack.
    std::vector<std::int16_t> wide(narrow.size() * 2 + 64);
    spx_uint32_t inLength = spx_uint32_t(narrow.size());
    spx_uint32_t outLength = spx_uint32_t(wide.size());
    speex_resampler_process_int(resampler.get(), 0, narrow.data(), &inLength, wide.data(), &outLength);
    // outLength comes back as the number of samples actually written, so the vector is cut to that
    // size.
    wide.resize(outLength);
    return wide;
}

}
