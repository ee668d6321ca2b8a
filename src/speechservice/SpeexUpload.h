#pragma once

// SpeexUpload: a recording as the application uploads it for recognition, turned back
// into sound. The application records at 8000 samples a second and encodes narrow-band
// Speex, each frame written as one byte with its length followed by its bytes; the
// recogniser's models want 16000 samples a second, so the decoded sound is resampled.

#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace speechservice {

// One minute of speech: more is refused rather than decoded.
inline constexpr std::size_t kMaxUploadFrames = 3000;
inline constexpr int kRecognitionSampleRate = 16000;

// The 16 kHz samples of an upload, or why it is not a recording of ours: empty, cut off
// inside a frame, a frame the decoder refuses, or longer than kMaxUploadFrames.
platform::Result<std::vector<std::int16_t>> decodeSpeexUpload(std::string_view bytes);

}
