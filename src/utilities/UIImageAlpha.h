#pragma once

// Alpha channel helpers for pictures: a copy with alpha, and a transparent frame.

#include "platform/foundation/Result.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

#include <memory>

struct UIImageAlpha {
    using ImageResult = platform::Result<std::shared_ptr<platform::Image>>;

    static bool hasAlpha(const platform::Image& image);
    // The picture itself when it has alpha, else a copy of its raster with alpha.
    static ImageResult imageWithAlpha(const std::shared_ptr<platform::Image>& image);
    // The picture inside a transparent frame `border` pixels wide.
    static ImageResult transparentBorderImage(const std::shared_ptr<platform::Image>& image, unsigned border);
    // A grey mask of `size`: black with a white rectangle inset by `border`.
    static platform::Result<std::shared_ptr<const platform::BitmapImage>> newBorderMask_size(unsigned border, platform::Size size);
};
