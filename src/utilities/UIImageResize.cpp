/*
 * Resizes, crops and thumbnails pictures. The thumbnail path resizes by aspect fill, crops the
 * centre square, optionally adds a transparent border and rounds the corners. Resizing computes
 * one factor from the content mode. resizedImage_interpolationQuality then picks a transform for
 * the picture's orientation and decides whether the axes swap. The drawing step renders the raster
 * through that transform into a context of the rounded-up size.
 */
#include "utilities/UIImageResize.h"

#include "utilities/ImageDrawing.h"
#include "utilities/UIImageAlpha.h"
#include "utilities/UIImageRoundedCorner.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

using platform::AffineTransform;
using platform::Image;
using platform::ImageOrientation;
using platform::Rect;
using platform::Size;

namespace {

// A rectangle from the origin made integral: its size rounded up to whole pixels. Noise
// of the factor arithmetic (240.00000000001) does not add a pixel.
Size integralSize(Size size)
{
    // Example: 240.00000000001 becomes 240, while 240.4 becomes 241.
    auto up = [](double v) { return std::ceil(v - 1e-9); };
    return { up(size.width), up(size.height) };
}

}

UIImageResize::ImageResult UIImageResize::thumbnailImage_transparentBorder_cornerRadius_interpolationQuality(
    const Image& image, int size, unsigned border, unsigned cornerRadius, platform::InterpolationQuality quality)
{
    auto resized = TRY(resizedImageWithContentMode_bounds_interpolationQuality(
        image, kContentModeScaleAspectFill, Size { double(size), double(size) }, quality));
    Size resizedSize = resized->size();
    // Example: 480 x 320 filled to 240 gives ratio 0.75 and a 360 x 240 picture, so the crop
    // rectangle is (60, 0, 240, 240).
    Rect cropRect(std::round((resizedSize.width - size) / 2), std::round((resizedSize.height - size) / 2), size, size);
    auto cropped = TRY(croppedImage(*resized, cropRect));
    // The border widens the picture, and the corner step insets its clip by the same border, so
    // the rounding lies on the picture's own edge.
    if (border)
        cropped = TRY(UIImageAlpha::transparentBorderImage(cropped, border));
    return UIImageRoundedCorner::roundedCornerImage_borderSize(cropped, int(cornerRadius), int(border));
}

UIImageResize::ImageResult UIImageResize::resizedImageWithContentMode_bounds_interpolationQuality(
    const Image& image, int contentMode, Size bounds, platform::InterpolationQuality quality)
{
    Size size = image.size();
    double horizontal = bounds.width / size.width;
    double vertical = bounds.height / size.height;
    double ratio;
    switch (contentMode) {
    case kContentModeScaleAspectFit:
        ratio = std::min(horizontal, vertical);
        break;
    case kContentModeScaleAspectFill:
        // Fit takes the smaller factor so both sides stay within bounds; fill takes the larger so
        // both sides cover them. Example: 100 x 50 into 200 x 200 gives 2 for fit and 4 for fill.
        ratio = std::max(horizontal, vertical);
        break;
    default:
        return platform::Error::withDescription("Unsupported content mode: " + std::to_string(contentMode));
    }
    return resizedImage_interpolationQuality(image, Size { size.width * ratio, size.height * ratio }, quality);
}

UIImageResize::ImageResult UIImageResize::resizedImage_interpolationQuality(
    const Image& image, Size newSize, platform::InterpolationQuality quality)
{
    bool transpose = false;
    switch (image.orientation()) {
    case ImageOrientation::Left:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::Right:
    case ImageOrientation::RightMirrored:
        // A quarter turn swaps the axes, so the raster must be drawn into a rectangle with width
        // and height exchanged.
        transpose = true;
        break;
    default:
        break;
    }
    return resizedImage_transform_drawTransposed_interpolationQuality(
        image, newSize, transformForOrientation(image, newSize), transpose, quality);
}

UIImageResize::ImageResult UIImageResize::resizedImage_transform_drawTransposed_interpolationQuality(
    const Image& image, Size newSize, const AffineTransform& transform, bool transpose, platform::InterpolationQuality quality)
{
    Size size = integralSize(newSize);
    Rect newRect(0, 0, size.width, size.height);
    Rect transposedRect(0, 0, size.height, size.width);
    auto context = TRY(imagedrawing::makeContext(size.width, size.height));
    // The transform is set before drawing so it applies to the draw; the target rectangle lies in
    // the transformed space.
    context->concat(transform);
    context->setInterpolationQuality(quality);
    context->drawImage(*image.bitmap(), transpose ? transposedRect : newRect);
    return imagedrawing::finish(*context);
}

AffineTransform UIImageResize::transformForOrientation(const Image& image, Size newSize)
{
    AffineTransform transform = AffineTransform::identity();
    double w = newSize.width;
    double h = newSize.height;
    switch (image.orientation()) {
    case ImageOrientation::Down:
    case ImageOrientation::DownMirrored:
        // Moving the origin to the far corner before a half turn keeps the rotated drawing inside
        // the context.
        transform = transform.translated(w, h).rotated(std::numbers::pi);
        break;
    case ImageOrientation::Left:
    case ImageOrientation::LeftMirrored:
        transform = transform.translated(w, 0).rotated(std::numbers::pi / 2);
        break;
    case ImageOrientation::Right:
    case ImageOrientation::RightMirrored:
        transform = transform.translated(0, h).rotated(-std::numbers::pi / 2);
        break;
    default:
        break;
    }
    switch (image.orientation()) {
    case ImageOrientation::UpMirrored:
    case ImageOrientation::DownMirrored:
        // Mirroring flips x after any rotation, first moving across by the horizontal extent.
        transform = transform.translated(w, 0).scaled(-1, 1);
        break;
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored:
        // After a quarter turn the horizontal extent in the rotated space is h, not w.
        transform = transform.translated(h, 0).scaled(-1, 1);
        break;
    default:
        break;
    }
    return transform;
}

UIImageResize::ImageResult UIImageResize::croppedImage(const Image& image, const Rect& bounds)
{
    auto bitmap = image.bitmap()->cropped(bounds);
    if (!bitmap)
        return platform::Error::withDescription("The crop rectangle holds no part of the picture");
    return Image::withBitmap(std::move(bitmap));
}

UIImageResize::ImageResult imageByCropping_toRect(const Image& image, const Rect& rect)
{
    return UIImageResize::croppedImage(image, rect);
}
