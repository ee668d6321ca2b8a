#pragma once

// Pictures drawn from SVG files: the file is rendered by librsvg into a raster of the
// requested size in points at a pixel density (scale), so the picture stays sharp on a
// dense screen. A picture of one colour can be tinted: every pixel takes the colour and
// keeps its coverage, which is how the desktop's symbolic icons are meant to be drawn.

#include "platform/foundation/Result.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;

// The SVG file drawn to fit `size` (its aspect ratio kept, centred) at `scale` pixels per
// point. An unreadable or broken file is an error.
Result<std::shared_ptr<Image>> loadSVGImage(const std::string& path, Size size, double scale = 1);

// The picture with every pixel's colour replaced by `tint`, its coverage kept (and
// multiplied by the tint's alpha).
std::shared_ptr<Image> tintedImage(const Image& image, const Color& tint);

}
