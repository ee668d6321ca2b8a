#pragma once

// Private to the graphics folder: the picture file formats, on libpng, libjpeg and giflib.

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/BitmapImage.h"

#include <cstdint>
#include <memory>

namespace platform::codecs {

struct Decoded {
    std::shared_ptr<const BitmapImage> bitmap;
    int exifOrientation { 1 };
};

bool looksLikePNG(const Data& bytes);
bool looksLikeJPEG(const Data& bytes);
bool looksLikeGIF(const Data& bytes);

// The size and declared format of a PNG picture, from its header alone.
struct PNGHeader {
    int width { 0 };
    int height { 0 };
    PixelFormat declared;
};
Result<PNGHeader> readPNGHeader(const Data& bytes, std::uint64_t maxPixels);

// Each decoder reads the picture's size first and refuses one of more than `maxPixels`
// pixels before it allocates anything of that size: a small file may declare a huge
// picture.
Result<Decoded> decodePNG(const Data& bytes, std::uint64_t maxPixels);
// A JPEG is also refused past kMaxJPEGScans scans, or when its decoding has taken more
// than `maxSeconds`: a progressive picture may repeat its scans thousands of times, each
// a pass over the whole picture, so a small file can cost minutes.
inline constexpr int kMaxJPEGScans = 100;
Result<Decoded> decodeJPEG(const Data& bytes, std::uint64_t maxPixels, double maxSeconds = 10);
Result<Decoded> decodeGIF(const Data& bytes, std::uint64_t maxPixels);

Result<Data> encodePNG(const BitmapImage& bitmap);
// Quality 0-100; an EXIF orientation other than 1 is recorded in an APP1 segment.
Result<Data> encodeJPEG(const BitmapImage& bitmap, int quality, int exifOrientation);

// The orientation tag of an EXIF (APP1) payload, 1 when there is none.
int exifOrientationOf(const std::uint8_t* payload, std::size_t length);

}
