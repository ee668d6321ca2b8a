#pragma once

// Shared by the picture helpers: the one pixel format they draw in and the making of
// their bitmap contexts.

#include "platform/foundation/Result.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"

#include <memory>

namespace imagedrawing {

// 8 bits per component, RGB with premultiplied alpha last.
inline constexpr platform::PixelFormat kWorkingFormat { 8, platform::ColorSpace::RGB, platform::AlphaInfo::PremultipliedLast };

// A y-up context of whole pixels (fractions cut off); an error when it cannot be made.
platform::Result<std::unique_ptr<platform::BitmapContext>> makeContext(
    double width, double height, platform::PixelFormat format = kWorkingFormat);

// The context's pixels as a new upright picture at scale 1.
platform::Result<std::shared_ptr<platform::Image>> finish(const platform::BitmapContext& context);

}
