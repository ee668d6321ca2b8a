/*
 * Wraps a Speex narrowband encoder that gathers samples into fixed frames and writes each encoded
 * frame as one length byte followed by its bytes. audioEncoderStart clears the buffers.
 * audioEncoderEncodeSamples encodes every whole frame and keeps the remainder. audioEncoderFinish
 * zero-pads that remainder, then keeps or drops the output.
 */
#include "speech/SpeexEncoder.h"

#include <speex/speex.h>

#include <algorithm>

SpeexEncoder::SpeexEncoder()
{
    m_state = speex_encoder_init(&speex_nb_mode);
    if (m_state) {
        spx_int32_t frameSize = 0;
        speex_encoder_ctl(m_state, SPEEX_GET_FRAME_SIZE, &frameSize);
        // m_frameSize is taken from the library only when the library reports a positive size.
        if (frameSize > 0)
            m_frameSize = std::uint32_t(frameSize);
        spx_int32_t quality = 8;
        speex_encoder_ctl(m_state, SPEEX_SET_QUALITY, &quality);
    }
    speex_bits_init(&m_bits);
}

SpeexEncoder::~SpeexEncoder()
{
    speex_bits_destroy(&m_bits);
    if (m_state)
        speex_encoder_destroy(m_state);
}

bool SpeexEncoder::audioEncoderStart()
{
    if (!m_state)
        return false;
    m_pending.clear();
    m_output.clear();
    m_started = true;
    return true;
}

bool SpeexEncoder::encodeFrame(std::vector<std::int16_t>& frame)
{
    speex_bits_reset(&m_bits);
    speex_encode_int(m_state, frame.data(), &m_bits);
    char bytes[256];
    int count = speex_bits_write(&m_bits, bytes, sizeof bytes);
    // The packet length must fit the single prefix byte, so it must be 1 to 255 bytes.
    if (count <= 0 || count > 255)
        return false;
    m_output.push_back(std::uint8_t(count));
    m_output.insert(m_output.end(), bytes, bytes + count);
    return true;
}

bool SpeexEncoder::audioEncoderEncodeSamples(const std::int16_t* samples, std::size_t count)
{
    if (!m_started || (count && !samples))
        return false;
    m_pending.insert(m_pending.end(), samples, samples + count);
    std::size_t used = 0;
    std::vector<std::int16_t> frame(m_frameSize);
    // With a frame size of 160 and 400 samples pending, two frames are encoded and the last 80
    // samples wait for the next call.
    while (m_pending.size() - used >= m_frameSize) {
        std::copy_n(m_pending.begin() + std::ptrdiff_t(used), m_frameSize, frame.begin());
        if (!encodeFrame(frame))
            return false;
        used += m_frameSize;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(used));
    return true;
}

bool SpeexEncoder::audioEncoderFinish(bool keep)
{
    if (!m_started)
        return false;
    m_started = false;
    bool ok = true;
    if (keep && !m_pending.empty()) {
        // Those 80 leftover samples would be zero-filled to 160 for one last encode.
        m_pending.resize(m_frameSize, 0);
        ok = encodeFrame(m_pending);
    }
    m_pending.clear();
    m_result = keep && ok ? std::move(m_output) : platform::Data {};
    m_output.clear();
    return ok;
}
