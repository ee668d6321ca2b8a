#pragma once

// An immutable raster of pixels with the format it was made in: what a bitmap context
// produces, what a decoded picture file holds, and what an Image wraps.
//
// Rows run top to bottom in memory (row 0 is the top of the picture), whatever the
// coordinate convention of the context that drew it. The pixels are kept internally as
// premultiplied 32-bit ARGB so that any raster can be drawn; copyData() hands them back
// in the declared format, byte for byte as a context of that format would hold them.

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

enum class ColorSpace { RGB, Grey };

// The original platform's alpha kinds, with its numbering.
enum class AlphaInfo {
    None = 0,
    PremultipliedLast = 1,
    PremultipliedFirst = 2,
    Last = 3,
    First = 4,
    NoneSkipLast = 5,
    NoneSkipFirst = 6,
    Only = 7,
};

// Interpolation quality with the platform's values.
enum class InterpolationQuality { Default = 0, None = 1, Low = 2, High = 3 };

struct PixelFormat {
    int bitsPerComponent { 8 };
    ColorSpace colorSpace { ColorSpace::RGB };
    AlphaInfo alphaInfo { AlphaInfo::PremultipliedFirst };

    // Premultiplied-last, premultiplied-first, last and first carry alpha; the skip kinds
    // and none do not. Alpha-only is a mask, not a picture with alpha.
    bool hasAlpha() const
    {
        return alphaInfo == AlphaInfo::PremultipliedLast || alphaInfo == AlphaInfo::PremultipliedFirst || alphaInfo == AlphaInfo::Last
            || alphaInfo == AlphaInfo::First;
    }
    // Components per pixel in memory, padding included (RGB with a skip byte is 4).
    int componentsPerPixel() const;
    int bytesPerPixel() const { return componentsPerPixel() * bitsPerComponent / 8; }
    // Whether contexts can be made in this format (8 bits per component, and an alpha
    // kind that makes sense for the colour space).
    bool isSupported() const;
    bool operator==(const PixelFormat&) const = default;
};

// One pixel, unpremultiplied, 8 bits per channel; for reading pixels back in tests and
// for code that samples a picture.
struct RGBA8 {
    std::uint8_t r { 0 }, g { 0 }, b { 0 }, a { 0 };
    bool operator==(const RGBA8&) const = default;
};

class BitmapImage {
public:
    // Wraps premultiplied ARGB32 pixels (native byte order, stride width * 4).
    static std::shared_ptr<const BitmapImage> fromARGB32(int width, int height, PixelFormat format, std::vector<std::uint8_t> argb);
    // Builds a raster from bytes in `format` (rows of `bytesPerRow`). Null when the
    // sizes do not fit or the format is not supported.
    static std::shared_ptr<const BitmapImage> fromData(
        int width, int height, PixelFormat format, std::size_t bytesPerRow, const std::uint8_t* bytes, std::size_t length);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const PixelFormat& format() const { return m_format; }
    int bitsPerComponent() const { return m_format.bitsPerComponent; }
    ColorSpace colorSpace() const { return m_format.colorSpace; }
    AlphaInfo alphaInfo() const { return m_format.alphaInfo; }
    bool hasAlpha() const { return m_format.hasAlpha(); }
    // The row length of copyData(): width * bytes per pixel, rounded up to 4 bytes.
    std::size_t bytesPerRow() const;

    // The pixels in the declared format.
    Data copyData() const;
    RGBA8 pixelAt(int x, int y) const;

    // The part inside `rect` (pixels, origin at the top left), cut to the raster; null
    // when nothing is left. Fractions widen the rectangle to whole pixels.
    std::shared_ptr<const BitmapImage> cropped(const Rect& rect) const;
    // This raster seen through a grey mask stretched over it: white shows, black hides,
    // grey in between (the mask's grey level becomes alpha). The result carries alpha.
    std::shared_ptr<const BitmapImage> masked(const BitmapImage& mask) const;
    // The same pixels declared in another format (alpha dropped when it has none).
    std::shared_ptr<const BitmapImage> converted(PixelFormat format) const;

    // Premultiplied ARGB32, stride width * 4: what cairo draws from.
    const std::vector<std::uint8_t>& argb32() const { return m_argb; }

    BitmapImage(int width, int height, PixelFormat format, std::vector<std::uint8_t> argb);

private:
    int m_width { 0 };
    int m_height { 0 };
    PixelFormat m_format;
    std::vector<std::uint8_t> m_argb;
};

}
