#pragma once

// What the picture targets share: one decoder on the input, with a pixel bound small enough
// that a declared size near it costs little, and the decoded picture written again as the
// read-later copies write it, which must decode to the same size.
//
// The bound is a megapixel: a few hundred bytes of a one-bit PNG declare a picture at the
// bound, and under the sanitizers each such input holds several rasters at once and leaves
// them in the allocator's quarantine. At four megapixels that was about 130 MB an input, and a
// short run once passed the 2 GB memory limit; the decoders' size checks work alike at any bound.

#include "FuzzInput.h"

#include "platform/graphics/ImageCodecs.h"

#include <cstdlib>

namespace fuzz {

inline constexpr std::uint64_t kPictureFuzzPixels = 1 << 20;

inline void decodeAndWriteAgain(const platform::Result<platform::codecs::Decoded>& decoded)
{
    if (!decoded.ok())
        return;
    const auto& bitmap = *decoded->bitmap;
    if (bitmap.width() <= 0 || bitmap.height() <= 0
        || static_cast<std::uint64_t>(bitmap.width()) * static_cast<std::uint64_t>(bitmap.height()) > kPictureFuzzPixels)
        std::abort();
    auto png = platform::codecs::encodePNG(bitmap);
    if (!png.ok())
        std::abort();
    auto again = platform::codecs::decodePNG(*png, kPictureFuzzPixels);
    if (!again.ok() || again->bitmap->width() != bitmap.width() || again->bitmap->height() != bitmap.height())
        std::abort();
}

}
