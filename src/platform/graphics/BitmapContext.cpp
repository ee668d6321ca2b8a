/*
 * Wraps a cairo image surface as a GraphicsContext and reads its pixels back in a declared
 * PixelFormat. The factories validate sizes, let makeImpl pick an ARGB32 or RGB24 surface, and
 * record width, height, format and scale beside the Impl. Reads flush the surface first, then
 * either copy it into a BitmapImage (data, makeImage, makeUIImage) or expose its buffer directly
 * (pixelRows).
 */
#include "platform/graphics/BitmapContext.h"

#include "platform/graphics/GraphicsContextImpl.h"
#include "platform/graphics/Image.h"

#include <cmath>
#include <cstring>

namespace platform {

using namespace cairosupport;

namespace {

constexpr int kMaximumSide = 32768;

std::unique_ptr<GraphicsContext::Impl> makeImpl(int width, int height, const PixelFormat& format, BaseOrientation orientation, double scale)
{
    // Alpha-only masks still need an alpha channel, so they take the ARGB32 surface too, although
    // hasAlpha() is false for them.
    bool alpha = format.hasAlpha() || format.alphaInfo == AlphaInfo::Only;
    SurfacePtr surface(cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // The Impl's size is in points: 201 pixels at scale 2 gives 100.5.
    return std::make_unique<GraphicsContext::Impl>(std::move(surface), orientation, Size { width / scale, height / scale }, scale);
}

}

BitmapContext::BitmapContext(std::unique_ptr<Impl> impl, int width, int height, PixelFormat format, double scale)
    : GraphicsContext(std::move(impl)),
      m_width(width),
      m_height(height),
      m_format(format),
      m_scale(scale)
{
}

BitmapContext::~BitmapContext() = default;

std::unique_ptr<BitmapContext> BitmapContext::create(int width, int height, PixelFormat format)
{
    if (width <= 0 || height <= 0 || width > kMaximumSide || height > kMaximumSide || !format.isSupported())
        return nullptr;
    auto impl = makeImpl(width, height, format, BaseOrientation::YUp, 1);
    if (!impl)
        return nullptr;
    return std::unique_ptr<BitmapContext>(new BitmapContext(std::move(impl), width, height, format, 1));
}

std::unique_ptr<BitmapContext> BitmapContext::createForImage(Size size, bool opaque, double scale)
{
    // Zero, negative and NaN scales all fail this test and fall back to 1.
    if (!(scale > 0))
        scale = 1;
    // The tiny bias keeps floating error from adding a pixel: a product such as 100.00000000000001
    // would otherwise round up to 101.
    double w = std::ceil(size.width * scale - 1e-9), h = std::ceil(size.height * scale - 1e-9);
    // Written as !(w >= 1) so NaN sizes are rejected as well.
    if (!(w >= 1) || !(h >= 1) || w > kMaximumSide || h > kMaximumSide)
        return nullptr;
    PixelFormat format { 8, ColorSpace::RGB, opaque ? AlphaInfo::NoneSkipFirst : AlphaInfo::PremultipliedFirst };
    int width = static_cast<int>(w), height = static_cast<int>(h);
    auto impl = makeImpl(width, height, format, BaseOrientation::YDown, scale);
    if (!impl)
        return nullptr;
    return std::unique_ptr<BitmapContext>(new BitmapContext(std::move(impl), width, height, format, scale));
}

std::size_t BitmapContext::bytesPerRow() const
{
    std::size_t row = static_cast<std::size_t>(m_width) * m_format.bytesPerPixel();
    // Rounded up to a multiple of 4: width 3 in a 3-byte format gives 9, then 12.
    return (row + 3) & ~std::size_t(3);
}

std::shared_ptr<const BitmapImage> BitmapContext::makeImage() const
{
    return bitmapFromSurface(impl().surface.get(), m_format);
}

const std::uint8_t* BitmapContext::pixelRows() const
{
    cairo_surface_t* surface = impl().surface.get();
    cairo_surface_flush(surface);
    // The pointer is the surface's own buffer; its rows are rowStride() apart, which need not
    // equal bytesPerRow().
    return cairo_image_surface_get_data(surface);
}

std::size_t BitmapContext::rowStride() const
{
    return static_cast<std::size_t>(cairo_image_surface_get_stride(impl().surface.get()));
}

Data BitmapContext::data() const
{
    auto image = makeImage();
    return image ? image->copyData() : Data {};
}

RGBA8 BitmapContext::pixelAt(int x, int y) const
{
    // Outside the raster the result is the all-zero pixel.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return {};
    cairo_surface_t* surface = impl().surface.get();
    cairo_surface_flush(surface);
    const unsigned char* row
        = cairo_image_surface_get_data(surface) + static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * y;
    std::uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    // Without alpha the surface's top byte does not hold alpha, so it is forced to opaque, as
    // fromARGB32 does for whole rasters.
    if (!m_format.hasAlpha() && m_format.alphaInfo != AlphaInfo::Only)
        v |= 0xFF000000u;
    std::vector<std::uint8_t> one(4);
    std::memcpy(one.data(), &v, 4);
    // A 1×1 raster lets this single pixel go through BitmapImage's unpremultiplying read.
    BitmapImage pixel(1, 1, m_format, std::move(one));
    RGBA8 p = pixel.pixelAt(0, 0);
    if (m_format.colorSpace == ColorSpace::Grey && m_format.alphaInfo != AlphaInfo::Only) {
        // The surface stores colour even for grey formats, so the grey value is reported as the
        // weighted luminance of that colour.
        auto grey = static_cast<std::uint8_t>(std::lround(0.299 * p.r + 0.587 * p.g + 0.114 * p.b));
        p.r = p.g = p.b = grey;
    }
    if (m_format.alphaInfo == AlphaInfo::Only)
        p.r = p.g = p.b = 0;
    return p;
}

std::shared_ptr<Image> BitmapContext::makeUIImage() const
{
    return Image::withBitmap(makeImage(), m_scale);
}

}
