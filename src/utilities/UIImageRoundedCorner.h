#pragma once

// Rounded corners for pictures.

#include "platform/foundation/Result.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

#include <memory>

struct UIImageRoundedCorner {
    using ImageResult = platform::Result<std::shared_ptr<platform::Image>>;

    // The picture (given alpha first) clipped to a rectangle inset by `borderSize` whose
    // corners have a radius of `cornerSize` pixels; outside it is transparent.
    static ImageResult roundedCornerImage_borderSize(const std::shared_ptr<platform::Image>& image, int cornerSize, int borderSize);
    // Adds a rounded rectangle to the context's path; a zero oval width or height adds the
    // plain rectangle.
    static void addRoundedRectToPath_context_ovalWidth_ovalHeight(
        const platform::Rect& rect, platform::GraphicsContext& context, double ovalWidth, double ovalHeight);
};
