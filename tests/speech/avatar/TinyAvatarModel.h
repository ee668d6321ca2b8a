#pragma once

// A tiny but complete avatar model for the engine tests: a 320 x 257 face of flat skin
// with dark outline columns, a hair band and a blue marker square; small eye and teeth
// pictures; the eye and head groups the engine needs and one point group "pull" whose
// numbers the tests know. The record can be changed before it is written.

#include "speech/avatar/AvatarModelFile.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

namespace avatartest {

inline constexpr std::uint32_t kSkin = 0xFFC09070;
inline constexpr std::uint32_t kOutline = 0xFF402010;
inline constexpr std::uint32_t kHair = 0xFF603020;
inline constexpr std::uint32_t kMarker = 0xFF0000FF;

avatar::ModelProjectRecord tinyRecord();
// The model file: face, eyes and upper teeth at their "ivro" blob offsets.
platform::Data tinyModelFile(const avatar::ModelProjectRecord& record, int faceWidth = 320, int faceHeight = 257);
// Writes the bytes to a fresh file in the temporary folder and returns its path.
std::string writeModel(const platform::Data& bytes, const std::string& name);

}
