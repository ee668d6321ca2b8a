#pragma once

// Private to the graphics folder's sources: the bridges between our rasters, transforms
// and qualities and cairo's. Nothing outside src/platform/graphics includes this.

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Geometry.h"

#include <cairo.h>
#include <memory>

namespace platform::cairosupport {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// A cairo surface that reads the raster's pixels in place; the raster must outlive it.
// Cairo never writes to a source surface, which is why the const cast is safe.
inline SurfacePtr wrapBitmap(const BitmapImage& bitmap)
{
    auto* data = const_cast<unsigned char*>(bitmap.argb32().data());
    return SurfacePtr(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height(), bitmap.width() * 4));
}

// Copies an ARGB32 image surface into a raster declared in `format`.
inline std::shared_ptr<const BitmapImage> bitmapFromSurface(cairo_surface_t* surface, PixelFormat format)
{
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0)
        return nullptr;
    // Rows appended to reserved room: the bytes are written once, never cleared first.
    std::vector<std::uint8_t> argb;
    argb.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<std::size_t>(stride) * y;
        argb.insert(argb.end(), row, row + static_cast<std::size_t>(width) * 4);
    }
    return BitmapImage::fromARGB32(width, height, format, std::move(argb));
}

inline cairo_matrix_t toCairo(const AffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

inline AffineTransform fromCairo(const cairo_matrix_t& m)
{
    return { m.xx, m.yx, m.xy, m.yy, m.x0, m.y0 };
}

inline cairo_filter_t filterFor(InterpolationQuality quality)
{
    switch (quality) {
    case InterpolationQuality::None:
        return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::Low:
        return CAIRO_FILTER_FAST;
    case InterpolationQuality::High:
        return CAIRO_FILTER_BEST;
    case InterpolationQuality::Default:
        break;
    }
    return CAIRO_FILTER_GOOD;
}

}
