#pragma once

// Resizing, cropping and thumbnailing of pictures: the launcher's square icons (size 240,
// corner radius 9) and wallpaper (size 768, square corners) and the pieces cut out of page
// snapshots.
//
// Every step draws into a fresh 8-bit premultiplied RGBA bitmap context with y-up
// coordinates and returns a new picture at scale 1. A context that cannot be made (a size
// that rounds to nothing or is too large) is an error the caller sees.

#include "platform/foundation/Result.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

#include <memory>

// Content modes of resizedImageWithContentMode_bounds_interpolationQuality.
inline constexpr int kContentModeScaleAspectFit = 1;
inline constexpr int kContentModeScaleAspectFill = 2;

struct UIImageResize {
    using ImageResult = platform::Result<std::shared_ptr<platform::Image>>;

    // A size x size picture: aspect-filled, centred, with a transparent border when
    // `border` is not 0 and corners rounded with a radius of `cornerRadius` pixels.
    static ImageResult thumbnailImage_transparentBorder_cornerRadius_interpolationQuality(
        const platform::Image& image, int size, unsigned border, unsigned cornerRadius, platform::InterpolationQuality quality);
    // The picture scaled by one factor to fit (aspect fit) or fill (aspect fill) `bounds`;
    // any other mode is an error "Unsupported content mode: <mode>".
    static ImageResult resizedImageWithContentMode_bounds_interpolationQuality(
        const platform::Image& image, int contentMode, platform::Size bounds, platform::InterpolationQuality quality);
    // The picture redrawn upright at `newSize`.
    static ImageResult resizedImage_interpolationQuality(
        const platform::Image& image, platform::Size newSize, platform::InterpolationQuality quality);
    // The drawing step of the previous one: the raster drawn through `transform`, into a
    // rectangle with width and height exchanged when `transpose` is set.
    static ImageResult resizedImage_transform_drawTransposed_interpolationQuality(const platform::Image& image, platform::Size newSize,
        const platform::AffineTransform& transform, bool transpose, platform::InterpolationQuality quality);
    // The transform that turns the picture's raster upright in a y-up context of `newSize`.
    static platform::AffineTransform transformForOrientation(const platform::Image& image, platform::Size newSize);
    // The part of the raster inside `bounds` (pixels, origin at the top left); the
    // orientation is not carried over.
    static ImageResult croppedImage(const platform::Image& image, const platform::Rect& bounds);
};

// The main screen's crop of a page snapshot: the same as UIImageResize::croppedImage.
UIImageResize::ImageResult imageByCropping_toRect(const platform::Image& image, const platform::Rect& rect);
