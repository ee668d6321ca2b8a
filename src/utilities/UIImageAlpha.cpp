/*
 * Gives pictures an alpha channel and a transparent frame. transparentBorderImage first goes
 * through imageWithAlpha, draws the result into a larger context and combines that drawing with a
 * grey mask from newBorderMask_size. Each step that fails returns its Error to the caller.
 */
#include "utilities/UIImageAlpha.h"

#include "utilities/ImageDrawing.h"

#include "platform/graphics/Color.h"

using platform::Image;
using platform::Rect;

bool UIImageAlpha::hasAlpha(const Image& image)
{
    return image.hasAlpha();
}

UIImageAlpha::ImageResult UIImageAlpha::imageWithAlpha(const std::shared_ptr<Image>& image)
{
    if (!image)
        return platform::Error::withDescription("No picture to give alpha to");
    // A picture that already has alpha comes back as the same shared object, not a copy.
    if (hasAlpha(*image))
        return image;
    // Pixel dimensions are used, so the copy keeps every pixel of the raster.
    int width = image->pixelWidth();
    int height = image->pixelHeight();
    auto context = TRY(imagedrawing::makeContext(width, height));
    context->drawImage(*image->bitmap(), Rect(0, 0, width, height));
    return imagedrawing::finish(*context);
}

UIImageAlpha::ImageResult UIImageAlpha::transparentBorderImage(const std::shared_ptr<Image>& image, unsigned border)
{
    auto withAlpha = TRY(imageWithAlpha(image));
    platform::Size size = withAlpha->size();
    double b = border;
    // Example: a 100 x 80 picture with border 10 gives a 120 x 100 frame, with the picture drawn
    // at (10, 10).
    Rect frame(0, 0, size.width + 2 * b, size.height + 2 * b);

    auto context = TRY(imagedrawing::makeContext(frame.width(), frame.height()));
    context->drawImage(*withAlpha->bitmap(), Rect(b, b, size.width, size.height));
    auto drawn = context->makeImage();
    if (!drawn)
        return platform::Error::withDescription("Unable to make a picture from a bitmap context");
    auto mask = TRY(newBorderMask_size(border, frame.size));
    auto framed = drawn->masked(*mask);
    if (!framed)
        return platform::Error::withDescription("Unable to combine a picture with its border mask");
    return Image::withBitmap(std::move(framed));
}

platform::Result<std::shared_ptr<const platform::BitmapImage>> UIImageAlpha::newBorderMask_size(unsigned border, platform::Size size)
{
    constexpr platform::PixelFormat grey { 8, platform::ColorSpace::Grey, platform::AlphaInfo::None };
    auto context = TRY(imagedrawing::makeContext(size.width, size.height, grey));
    double b = border;
    context->setFillColor(platform::Color::black());
    context->fillRect(Rect(0, 0, size.width, size.height));
    context->setFillColor(platform::Color::white());
    // In the same example the mask is 120 x 100, black except for a white 100 x 80 rectangle at
    // (10, 10).
    context->fillRect(Rect(b, b, size.width - 2 * b, size.height - 2 * b));
    auto mask = context->makeImage();
    if (!mask)
        return platform::Error::withDescription("Unable to make a border mask");
    return mask;
}
