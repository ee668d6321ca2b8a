/*
 * Keeps every raster as premultiplied native-order ARGB32 and converts only at the edges. fromData
 * turns bytes in a declared format into that form pixel by pixel through premultipliedArgbOfPixel,
 * copyData writes it back out by the mirror-image layout rules, and pixelAt unpremultiplies one
 * pixel. cropped, masked and converted each build a new raster and leave the original unchanged.
 */
#include "platform/graphics/BitmapImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

inline std::uint32_t loadPixel(const std::vector<std::uint8_t>& argb, std::size_t index)
{
    std::uint32_t value;
    std::memcpy(&value, argb.data() + index * 4, 4);
    return value;
}

inline void storePixel(std::vector<std::uint8_t>& argb, std::size_t index, std::uint32_t value)
{
    std::memcpy(argb.data() + index * 4, &value, 4);
}

inline std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a)
{
    if (a == 0)
        return 0;
    if (a == 255)
        return c;
    // Rounds to nearest and clamps: c 64 at a 128 gives (16320 + 64) / 128 = 128; a colour above
    // its alpha would pass 255 without the min.
    return static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

inline std::uint8_t premultiply(std::uint8_t c, std::uint8_t a)
{
    return static_cast<std::uint8_t>((c * a + 127) / 255);
}

inline std::uint8_t luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Weights 0.299, 0.587 and 0.114: (200, 100, 50) gives 124.2, rounded to 124.
    return static_cast<std::uint8_t>(std::lround(0.299 * r + 0.587 * g + 0.114 * b));
}

bool alphaFirst(AlphaInfo info)
{
    // NoneSkipFirst counts as first because its padding byte sits where alpha would, ahead of the
    // colour.
    return info == AlphaInfo::PremultipliedFirst || info == AlphaInfo::First || info == AlphaInfo::NoneSkipFirst;
}

bool premultiplied(AlphaInfo info)
{
    return info == AlphaInfo::PremultipliedFirst || info == AlphaInfo::PremultipliedLast;
}

}

int PixelFormat::componentsPerPixel() const
{
    // A mask is one component; otherwise the colour components plus one for every kind but None,
    // so skip kinds count their padding: Grey with Last is 2, Grey with None is 1.
    if (alphaInfo == AlphaInfo::Only)
        return 1;
    int colour = colorSpace == ColorSpace::Grey ? 1 : 3;
    return alphaInfo == AlphaInfo::None ? colour : colour + 1;
}

bool PixelFormat::isSupported() const
{
    if (bitsPerComponent != 8)
        return false;
    // Checks only the bit depth and that the alpha value lies among the eight enumerators; the
    // colour space is not consulted.
    int value = static_cast<int>(alphaInfo);
    return value >= 0 && value <= 7;
}

BitmapImage::BitmapImage(int width, int height, PixelFormat format, std::vector<std::uint8_t> argb)
    : m_width(width),
      m_height(height),
      m_format(format),
      m_argb(std::move(argb))
{
}

std::shared_ptr<const BitmapImage> BitmapImage::fromARGB32(int width, int height, PixelFormat format, std::vector<std::uint8_t> argb)
{
    // The vector must hold exactly width * height pixels of 4 bytes, with no row padding.
    if (width <= 0 || height <= 0 || argb.size() != static_cast<std::size_t>(width) * height * 4)
        return nullptr;
    // A declared format without alpha has opaque pixels; make the raster agree with it.
    if (!format.hasAlpha() && format.alphaInfo != AlphaInfo::Only) {
        for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i)
            storePixel(argb, i, loadPixel(argb, i) | 0xFF000000u);
    }
    return std::make_shared<BitmapImage>(width, height, format, std::move(argb));
}

std::size_t BitmapImage::bytesPerRow() const
{
    std::size_t row = static_cast<std::size_t>(m_width) * m_format.bytesPerPixel();
    return (row + 3) & ~std::size_t(3);
}

namespace {

// One pixel of the given format as premultiplied ARGB.
std::uint32_t premultipliedArgbOfPixel(const PixelFormat& format, const std::uint8_t* p)
{
    const std::size_t bpp = format.bytesPerPixel();
    const bool first = alphaFirst(format.alphaInfo);
    const bool withAlpha = format.hasAlpha();
    // Alpha-only is treated as premultiplied below so its alpha is not multiplied into the zero
    // colour.
    bool pre = premultiplied(format.alphaInfo);
    std::uint8_t r, g, b, a = 255;
    if (format.alphaInfo == AlphaInfo::Only) {
        r = g = b = 0;
        a = p[0];
        pre = true;
    } else if (format.colorSpace == ColorSpace::Grey) {
        // One grey byte means no alpha; two bytes hold grey and alpha, or grey and padding, in the
        // order the alpha kind gives.
        if (bpp == 1) {
            r = g = b = p[0];
        } else {
            r = g = b = first ? p[1] : p[0];
            a = withAlpha ? (first ? p[0] : p[1]) : 255;
        }
    } else if (bpp == 3) {
        r = p[0], g = p[1], b = p[2];
    } else {
        const std::uint8_t* c = first ? p + 1 : p;
        r = c[0], g = c[1], b = c[2];
        if (withAlpha)
            a = first ? p[0] : p[3];
    }
    // Straight alpha is premultiplied here: (200, 100, 50) at alpha 128 becomes (100, 50, 25).
    if (!pre) {
        r = premultiply(r, a);
        g = premultiply(g, a);
        b = premultiply(b, a);
    } else {
        // Premultiplied input has its colour clamped to alpha, since a premultiplied channel above
        // its alpha is not a valid premultiplied value.
        r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
    }
    return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

}

std::shared_ptr<const BitmapImage> BitmapImage::fromData(
    int width, int height, PixelFormat format, std::size_t bytesPerRow, const std::uint8_t* bytes, std::size_t length)
{
    if (width <= 0 || height <= 0 || !format.isSupported() || !bytes)
        return nullptr;
    std::size_t bpp = format.bytesPerPixel();
    // The last row need only hold its pixels, not a full stride: width 10 at 3 bytes, rows of 32
    // and height 4 need 32 * 3 + 30 = 126 bytes.
    if (bytesPerRow < bpp * width || length < bytesPerRow * (height - 1) + bpp * width)
        return nullptr;
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes + bytesPerRow * y;
        for (int x = 0; x < width; ++x)
            storePixel(argb, static_cast<std::size_t>(y) * width + x, premultipliedArgbOfPixel(format, row + bpp * x));
    }
    return std::make_shared<BitmapImage>(width, height, format, std::move(argb));
}

Data BitmapImage::copyData() const
{
    std::size_t stride = bytesPerRow();
    std::size_t bpp = m_format.bytesPerPixel();
    // Zero-filled so the padding bytes at each row's end come out as 0.
    Data out(stride * m_height, 0);
    bool first = alphaFirst(m_format.alphaInfo);
    bool pre = premultiplied(m_format.alphaInfo);
    bool withAlpha = m_format.hasAlpha();
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* row = out.data() + stride * y;
        for (int x = 0; x < m_width; ++x) {
            std::uint32_t v = loadPixel(m_argb, static_cast<std::size_t>(y) * m_width + x);
            std::uint8_t a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            // Straight-alpha and no-alpha kinds are unpremultiplied; at alpha 255 the colour is
            // unchanged.
            if (!pre) {
                r = unpremultiply(r, a);
                g = unpremultiply(g, a);
                b = unpremultiply(b, a);
            }
            std::uint8_t* p = row + bpp * x;
            if (m_format.alphaInfo == AlphaInfo::Only) {
                p[0] = a;
            } else if (m_format.colorSpace == ColorSpace::Grey) {
                std::uint8_t grey = luminance(r, g, b);
                if (bpp == 1) {
                    p[0] = grey;
                } else if (first) {
                    p[0] = withAlpha ? a : 255;
                    p[1] = grey;
                } else {
                    p[0] = grey;
                    p[1] = withAlpha ? a : 255;
                }
            } else if (bpp == 3) {
                p[0] = r, p[1] = g, p[2] = b;
            } else if (first) {
                p[0] = withAlpha ? a : 255;
                p[1] = r, p[2] = g, p[3] = b;
            } else {
                p[0] = r, p[1] = g, p[2] = b;
                p[3] = withAlpha ? a : 255;
            }
        }
    }
    return out;
}

RGBA8 BitmapImage::pixelAt(int x, int y) const
{
    // Outside the raster the result is the all-zero pixel.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return {};
    std::uint32_t v = loadPixel(m_argb, static_cast<std::size_t>(y) * m_width + x);
    std::uint8_t a = v >> 24;
    return { unpremultiply((v >> 16) & 0xFF, a), unpremultiply((v >> 8) & 0xFF, a), unpremultiply(v & 0xFF, a), a };
}

std::shared_ptr<const BitmapImage> BitmapImage::cropped(const Rect& rect) const
{
    // Widened to whole pixels, then cut to the raster's bounds, so the integer conversions below
    // are exact.
    Rect cut = rect.integral().intersection(Rect(0, 0, m_width, m_height));
    if (cut.isEmpty())
        return nullptr;
    int x0 = static_cast<int>(cut.minX()), y0 = static_cast<int>(cut.minY());
    int w = static_cast<int>(cut.width()), h = static_cast<int>(cut.height());
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(argb.data() + static_cast<std::size_t>(y) * w * 4,
            m_argb.data() + (static_cast<std::size_t>(y0 + y) * m_width + x0) * 4, static_cast<std::size_t>(w) * 4);
    return std::make_shared<BitmapImage>(w, h, m_format, std::move(argb));
}

std::shared_ptr<const BitmapImage> BitmapImage::masked(const BitmapImage& mask) const
{
    std::vector<std::uint8_t> argb(m_argb.size());
    for (int y = 0; y < m_height; ++y) {
        // Nearest mask pixel to this pixel's centre, clamped to the last row or column: width 4
        // over a mask of width 2 maps x 0 and 1 to column 0, x 2 and 3 to column 1.
        int my = std::min(mask.height() - 1, static_cast<int>((y + 0.5) * mask.height() / m_height));
        for (int x = 0; x < m_width; ++x) {
            int mx = std::min(mask.width() - 1, static_cast<int>((x + 0.5) * mask.width() / m_width));
            RGBA8 m = mask.pixelAt(mx, my);
            // A mask without alpha speaks through its grey level; one with alpha through
            // both (a transparent mask pixel hides, as black would).
            int level = premultiply(luminance(m.r, m.g, m.b), m.a);
            std::size_t i = static_cast<std::size_t>(y) * m_width + x;
            std::uint32_t v = loadPixel(m_argb, i);
            // All four channels, alpha included, are scaled by the level, which keeps the pixel
            // premultiplied: level 128 turns opaque white into (128, 128, 128, 128).
            auto scaleChannel = [&](int shift) { return std::uint32_t(premultiply((v >> shift) & 0xFF, level)) << shift; };
            storePixel(argb, i, scaleChannel(24) | scaleChannel(16) | scaleChannel(8) | scaleChannel(0));
        }
    }
    PixelFormat format = m_format;
    // A format without alpha, alpha-only included, gains a premultiplied kind so the new alpha is
    // kept: last for grey, first for RGB.
    if (!format.hasAlpha())
        format.alphaInfo = format.colorSpace == ColorSpace::Grey ? AlphaInfo::PremultipliedLast : AlphaInfo::PremultipliedFirst;
    return std::make_shared<BitmapImage>(m_width, m_height, format, std::move(argb));
}

std::shared_ptr<const BitmapImage> BitmapImage::converted(PixelFormat format) const
{
    std::vector<std::uint8_t> argb = m_argb;
    std::size_t n = static_cast<std::size_t>(m_width) * m_height;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t v = loadPixel(argb, i);
        std::uint8_t a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        // Grey targets take the luminance of the premultiplied channels; masks instead have their
        // colour zeroed and keep only alpha.
        if (format.colorSpace == ColorSpace::Grey && format.alphaInfo != AlphaInfo::Only)
            r = g = b = luminance(r, g, b);
        if (format.alphaInfo == AlphaInfo::Only)
            r = g = b = 0;
        else if (!format.hasAlpha())
            a = 255; // flattened over black, as a context without alpha starts out
        storePixel(argb, i, (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b);
    }
    return std::make_shared<BitmapImage>(m_width, m_height, format, std::move(argb));
}

}
