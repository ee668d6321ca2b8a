#pragma once

// Whether downloaded bytes are an MP3 sound: after an optional ID3v2 tag, the first
// bytes must be MPEG audio frames, one following the other (two in a row, or one that
// fills the whole file). An error page, an empty body or text never passes.

#include <cstddef>
#include <cstdint>
#include <span>

bool holdsMP3Frames(std::span<const std::uint8_t> bytes);
