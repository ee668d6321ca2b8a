/*
 * Creates bitmap contexts from checked sizes and turns a drawn context into an image, each failure
 * coming back as a described error.
 */
#include "utilities/ImageDrawing.h"

#include <cmath>
#include <limits>
#include <string>

namespace imagedrawing {

platform::Result<std::unique_ptr<platform::BitmapContext>> makeContext(double width, double height, platform::PixelFormat format)
{
    constexpr double limit = std::numeric_limits<int>::max();
    // NaN, infinities, zero, negative sizes and sizes of INT_MAX or more become 0, so no context
    // is requested at all; a width of 10.7 becomes 10.
    int w = std::isfinite(width) && width > 0 && width < limit ? int(width) : 0;
    int h = std::isfinite(height) && height > 0 && height < limit ? int(height) : 0;
    std::unique_ptr<platform::BitmapContext> context;
    if (w > 0 && h > 0)
        context = platform::BitmapContext::create(w, h, format);
    if (!context)
        return platform::Error::withDescription(
            "Unable to create a bitmap context of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    return context;
}

platform::Result<std::shared_ptr<platform::Image>> finish(const platform::BitmapContext& context)
{
    // A null bitmap from the context is the only failure here; otherwise the bitmap is moved into
    // the new image.
    auto bitmap = context.makeImage();
    if (!bitmap)
        return platform::Error::withDescription("Unable to make a picture from a bitmap context");
    return platform::Image::withBitmap(std::move(bitmap));
}

}
