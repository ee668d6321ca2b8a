#pragma once

// How much of a sharing service's answer is kept. Real answers (a token, a posted item's
// record, a note's metadata) are a few kilobytes; the bound keeps a hostile or broken
// server from filling memory, counted as the bytes arrive, inflated or not.

#include <cstdint>

namespace sharing {

inline constexpr std::uint64_t kMaxReplyBytes = 4 * 1024 * 1024;

}
