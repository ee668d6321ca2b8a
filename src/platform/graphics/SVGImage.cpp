/*
 * Rasterizes SVG files with librsvg, which is loaded on first use, into an ARGB32 cairo surface of
 * the requested size times the scale, and wraps the result as an Image. tintedImage recolours
 * every pixel of an image to one tint while keeping each pixel's coverage.
 */
#include "platform/graphics/SVGImage.h"

#include "platform/foundation/SharedLibrary.h"
#include "platform/graphics/CairoSupport.h"
#include "platform/graphics/Image.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>

namespace platform {

using namespace cairosupport;

namespace {

// The renderer's functions, loaded when the first SVG picture is drawn rather than when the
// program starts (pictures are mostly icons, drawn only in the window). The handle is a
// GObject, freed by GLib, which the program has loaded already.
struct RsvgFunctions {
    decltype(&::rsvg_handle_new_from_file) newFromFile {};
    decltype(&::rsvg_handle_render_document) renderDocument {};
};

// TRY returns early when the first symbol is missing, so the second one is resolved only after the
// first succeeds.
Result<void> bindRsvg(const SharedLibrary& library, RsvgFunctions& functions)
{
    TRY(library.resolve(functions.newFromFile, TELLORA_SYMBOL(rsvg_handle_new_from_file)));
    return library.resolve(functions.renderDocument, TELLORA_SYMBOL(rsvg_handle_render_document));
}

// constinit makes this object constant-initialized, so it is usable before any dynamic static
// initialization runs.
constinit LibraryFunctions<RsvgFunctions> rsvgLibrary(TELLORA_RSVG_SONAME, bindRsvg);

struct HandleDeleter {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};

}

Result<std::shared_ptr<Image>> loadSVGImage(const std::string& path, Size size, double scale)
{
    // Written as !(x > 0) so that NaN is rejected along with zero and negative values.
    if (!(size.width > 0) || !(size.height > 0) || !(scale > 0))
        return Error::withDescription("An SVG picture needs a size and a scale above zero");
    const auto& rsvg = rsvgLibrary.get();
    if (!rsvg)
        return Error::withDescription("Cannot read the SVG file " + path + ": " + rsvg.error().localizedDescription());
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleDeleter> handle(rsvg->newFromFile(path.c_str(), &error));
    if (!handle) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        return Error::withDescription("Cannot read the SVG file " + path + ": " + reason);
    }
    // Pixel size is the rounded point size times the scale, for example 16×16 at scale 2 gives
    // 32×32. The minimum of 1 keeps tiny sizes such as 0.2 at scale 1 from producing an empty
    // surface.
    int width = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    int height = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    ContextPtr cr(cairo_create(surface.get()));
    // The document is fitted into the viewport with its own aspect ratio, centred.
    RsvgRectangle viewport { 0, 0, static_cast<double>(width), static_cast<double>(height) };
    // The same GError pointer is reused here, which works because g_clear_error reset it after any
    // earlier failure.
    if (!rsvg->renderDocument(handle.get(), cr.get(), &viewport, &error)) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        return Error::withDescription("Cannot draw the SVG file " + path + ": " + reason);
    }
    auto bitmap = bitmapFromSurface(surface.get(), PixelFormat {});
    if (!bitmap)
        return Error::withDescription("Cannot draw the SVG file " + path);
    return Image::withBitmap(std::move(bitmap), scale);
}

std::shared_ptr<Image> tintedImage(const Image& image, const Color& tint)
{
    const auto& source = *image.bitmap();
    std::vector<std::uint8_t> argb(source.argb32());
    auto channel = [](double value) { return std::clamp(value, 0.0, 1.0); };
    const double red = channel(tint.red()), green = channel(tint.green()), blue = channel(tint.blue());
    const double alpha = channel(tint.alpha());
    // Premultiplied ARGB32 in native byte order: one 32-bit word per pixel.
    for (std::size_t i = 0; i + 3 < argb.size(); i += 4) {
        std::uint32_t pixel;
        std::copy_n(&argb[i], 4, reinterpret_cast<std::uint8_t*>(&pixel));
        // The new alpha is the source alpha times the tint alpha, and each channel is
        // premultiplied by it. For source alpha 255, tint alpha 0.5 and red 1, a is 0.5, so the
        // alpha byte and the red byte are both lround(127.5) = 128.
        double a = ((pixel >> 24) & 0xff) / 255.0 * alpha;
        auto component = [a](double c) { return static_cast<std::uint32_t>(std::lround(c * a * 255)); };
        pixel
            = (static_cast<std::uint32_t>(std::lround(a * 255)) << 24) | (component(red) << 16) | (component(green) << 8) | component(blue);
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&pixel), 4, &argb[i]);
    }
    // The new bitmap keeps the source's dimensions and format, and the image keeps its scale and
    // orientation.
    auto bitmap = BitmapImage::fromARGB32(source.width(), source.height(), source.format(), std::move(argb));
    return Image::withBitmap(std::move(bitmap), image.scale(), image.orientation());
}

}
