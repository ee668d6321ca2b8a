/*
 * Exercises the image helpers for resizing, thumbnails, alpha, transparent borders and rounded
 * corners on small rasters painted in memory. Each test builds its input with paint, runs one
 * helper, and asserts the result is ok before dereferencing it. It then checks the output's pixel
 * size or samples single pixels. Colour checks compare whole RGBA8 values, while transparency
 * checks look only at the alpha channel. The orientation test takes the platform's own upright
 * raster as the expected output instead of hand-written pixels.
 */
#include "utilities/UIImageAlpha.h"
#include "utilities/UIImageResize.h"
#include "utilities/UIImageRoundedCorner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using platform::AlphaInfo;
using platform::BitmapImage;
using platform::ColorSpace;
using platform::Image;
using platform::ImageOrientation;
using platform::InterpolationQuality;
using platform::PixelFormat;
using platform::Rect;
using platform::RGBA8;
using platform::Size;

namespace {

// Fully opaque colours; pixelAt results are compared to these with exact equality, so a sampled
// pixel must carry exactly one of them.
const RGBA8 red { 255, 0, 0, 255 };
const RGBA8 green { 0, 255, 0, 255 };
const RGBA8 blue { 0, 0, 255, 255 };
const RGBA8 white { 255, 255, 255, 255 };

// An opaque picture painted pixel by pixel (row 0 at the top), with or without alpha.
std::shared_ptr<Image> paint(int width, int height, std::function<RGBA8(int, int)> colour,
    ImageOrientation orientation = ImageOrientation::Up, AlphaInfo alpha = AlphaInfo::PremultipliedLast)
{
    // Rows are appended top to bottom at four bytes a pixel, which is why the row stride passed
    // below is width * 4; a 10 x 10 picture gives 40 bytes a row and 400 in all.
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            RGBA8 c = colour(x, y);
            // With NoneSkipLast the fourth byte is padding and is written as zero; every other
            // format keeps the colour's own alpha.
            bytes.insert(bytes.end(), { c.r, c.g, c.b, alpha == AlphaInfo::NoneSkipLast ? std::uint8_t(0) : c.a });
        }
    }
    auto bitmap = BitmapImage::fromData(
        width, height, PixelFormat { 8, ColorSpace::RGB, alpha }, std::size_t(width) * 4, bytes.data(), bytes.size());
    // EXPECT rather than ASSERT: a failed bitmap is reported, and the caller still gets whatever
    // Image::withBitmap returns for it.
    EXPECT_TRUE(bitmap);
    // The raster is always painted unrotated; only the orientation passed here differs between the
    // pictures of the orientation test.
    return Image::withBitmap(bitmap, 1, orientation);
}

// Pixel dimensions as a Size, so a whole expected size is compared in one assertion.
Size pixelSize(const Image& image)
{
    return { double(image.pixelWidth()), double(image.pixelHeight()) };
}

}

TEST(ImageHelpers, ThumbnailIsAspectFilledAndCentred)
{
    // A wide picture: red and blue bands at the sides, green in the middle half.
    auto wide = paint(1000, 500, [](int x, int) { return x < 240 ? red : x >= 760 ? blue : green; });
    // A side of 240 with zero border and zero radius asks for a plain square crop of the
    // aspect-filled picture.
    auto icon
        = UIImageResize::thumbnailImage_transparentBorder_cornerRadius_interpolationQuality(*wide, 240, 0, 0, InterpolationQuality::High);
    // Stops the test before an error result is dereferenced, and prints the helper's own error
    // text.
    ASSERT_TRUE(icon.ok()) << icon.error().localizedDescription();
    EXPECT_EQ(pixelSize(**icon), (Size { 240, 240 }));
    // Scaled by 0.48 to 480 x 240 and cut at x = 120: only the green middle remains, and
    // square corners stay opaque.
    for (auto [x, y] : { std::pair { 0, 0 }, { 239, 0 }, { 0, 239 }, { 239, 239 }, { 120, 120 } })
        EXPECT_EQ((*icon)->bitmap()->pixelAt(x, y), green) << x << "," << y;

    // 300 x 301 scales to 240 x 240.8, drawn at 240 x 241; the crop starts at y = 1, so the
    // red top row of the picture is left out.
    auto tall = paint(300, 301, [](int, int y) { return y < 1 ? red : green; });
    // Aspect fill with no interpolation keeps the single red top row red, so the resized image
    // still holds that row before any crop.
    auto resized = UIImageResize::resizedImageWithContentMode_bounds_interpolationQuality(
        *tall, kContentModeScaleAspectFill, Size { 240, 240 }, InterpolationQuality::None);
    ASSERT_TRUE(resized.ok());
    // Aspect fill does not crop to the bounds: 301 * 0.8 = 240.8 rows come out as 241.
    EXPECT_EQ(pixelSize(**resized), (Size { 240, 241 }));
    EXPECT_EQ((*resized)->bitmap()->pixelAt(100, 0), red);
    auto tallIcon
        = UIImageResize::thumbnailImage_transparentBorder_cornerRadius_interpolationQuality(*tall, 240, 0, 0, InterpolationQuality::None);
    ASSERT_TRUE(tallIcon.ok());
    // The thumbnail crops those 241 rows to 240 starting at y = 1, so its top row is green.
    EXPECT_EQ((*tallIcon)->bitmap()->pixelAt(100, 0), green);

    // Aspect fit scales 1000 x 500 by 0.24 to fit 240 wide, giving 240 x 120 with no padding out
    // to the square bounds.
    auto fit = UIImageResize::resizedImageWithContentMode_bounds_interpolationQuality(
        *wide, kContentModeScaleAspectFit, Size { 240, 240 }, InterpolationQuality::High);
    ASSERT_TRUE(fit.ok());
    EXPECT_EQ(pixelSize(**fit), (Size { 240, 120 }));
}

TEST(ImageHelpers, RoundedCornersAreTransparentEvenWithoutAlpha)
{
    // NoneSkipLast gives a raster hasAlpha reports false for, yet the rounded corners made from it
    // must still come out transparent.
    auto opaque = paint(
        40, 40, [](int, int) { return blue; }, ImageOrientation::Up, AlphaInfo::NoneSkipLast);
    ASSERT_FALSE(UIImageAlpha::hasAlpha(*opaque));
    auto withAlpha = UIImageAlpha::imageWithAlpha(opaque);
    ASSERT_TRUE(withAlpha.ok());
    EXPECT_TRUE(UIImageAlpha::hasAlpha(**withAlpha));
    auto already = UIImageAlpha::imageWithAlpha(*withAlpha);
    ASSERT_TRUE(already.ok());
    // Compares the Image pointers: the very same object comes back, not a new one.
    EXPECT_EQ(already->get(), withAlpha->get()) << "a picture with alpha is returned as it is";

    // Radius 9 on 40 x 40: the four corner pixels and (1,1), about 11.3 from the arc centre at
    // (9,9), become transparent, while (9,9) and the edge midpoints stay opaque blue.
    auto rounded = UIImageRoundedCorner::roundedCornerImage_borderSize(opaque, 9, 0);
    ASSERT_TRUE(rounded.ok());
    const auto& bitmap = *(*rounded)->bitmap();
    for (auto [x, y] : { std::pair { 0, 0 }, { 39, 0 }, { 0, 39 }, { 39, 39 }, { 1, 1 } })
        EXPECT_EQ(bitmap.pixelAt(x, y).a, 0) << x << "," << y;
    for (auto [x, y] : { std::pair { 20, 20 }, { 20, 0 }, { 0, 20 }, { 9, 9 } })
        EXPECT_EQ(bitmap.pixelAt(x, y), blue) << x << "," << y;

    // A zero radius adds the plain rectangle: the corners stay.
    auto square = UIImageRoundedCorner::roundedCornerImage_borderSize(opaque, 0, 0);
    ASSERT_TRUE(square.ok());
    EXPECT_EQ((*square)->bitmap()->pixelAt(0, 0), blue);
}

TEST(ImageHelpers, TransparentBorderFramesThePicture)
{
    auto picture = paint(10, 10, [](int, int) { return red; });
    // A border of 2 on each side grows 10 x 10 to 14 x 14; the picture fills pixels 2 to 11 in
    // both directions and the frame around it has alpha 0.
    auto framed = UIImageAlpha::transparentBorderImage(picture, 2);
    ASSERT_TRUE(framed.ok());
    EXPECT_EQ(pixelSize(**framed), (Size { 14, 14 }));
    const auto& bitmap = *(*framed)->bitmap();
    EXPECT_EQ(bitmap.pixelAt(0, 0).a, 0);
    EXPECT_EQ(bitmap.pixelAt(1, 7).a, 0);
    EXPECT_EQ(bitmap.pixelAt(13, 13).a, 0);
    EXPECT_EQ(bitmap.pixelAt(2, 2), red);
    EXPECT_EQ(bitmap.pixelAt(11, 11), red);

    // A side of 10 with a border of 1 gives 12 x 12: the border is added outside the requested
    // side.
    auto icon
        = UIImageResize::thumbnailImage_transparentBorder_cornerRadius_interpolationQuality(*picture, 10, 1, 0, InterpolationQuality::High);
    ASSERT_TRUE(icon.ok());
    EXPECT_EQ(pixelSize(**icon), (Size { 12, 12 }));
    EXPECT_EQ((*icon)->bitmap()->pixelAt(0, 5).a, 0);
    EXPECT_EQ((*icon)->bitmap()->pixelAt(5, 5), red);
}

TEST(ImageHelpers, EveryOrientationComesOutUpright)
{
    // Four quadrants of a 20 x 10 raster; the platform's own upright raster is the oracle.
    auto quadrant = [](int x, int y) { return y < 5 ? (x < 10 ? red : green) : (x < 10 ? blue : white); };
    // Each raw value 0 to 7 is cast to ImageOrientation; a quarter-turn orientation makes 20 x 10
    // upright as 10 x 20, which is why the expected size comes from the upright raster.
    for (int o = 0; o <= 7; ++o) {
        SCOPED_TRACE(testing::Message() << "orientation " << o);
        auto picture = paint(20, 10, quadrant, ImageOrientation(o));
        auto upright = picture->uprightBitmap();
        // Resizing to the picture's own size with no interpolation must reproduce the upright
        // raster, so the helper has to apply the orientation while drawing.
        auto resized = UIImageResize::resizedImage_interpolationQuality(*picture, picture->size(), InterpolationQuality::None);
        ASSERT_TRUE(resized.ok());
        ASSERT_EQ(pixelSize(**resized), (Size { double(upright->width()), double(upright->height()) }));
        // A grid of every third pixel from 1 is compared rather than the whole raster.
        for (int y = 1; y < upright->height(); y += 3) {
            for (int x = 1; x < upright->width(); x += 3)
                EXPECT_EQ((*resized)->bitmap()->pixelAt(x, y), upright->pixelAt(x, y)) << x << "," << y;
        }
    }
}

TEST(ImageHelpers, FailuresAreReportedNotEmptyPictures)
{
    auto picture = paint(10, 10, [](int, int) { return red; });

    // Content mode 0 is refused, and the error text names the mode it was given.
    auto mode
        = UIImageResize::resizedImageWithContentMode_bounds_interpolationQuality(*picture, 0, Size { 5, 5 }, InterpolationQuality::Default);
    ASSERT_FALSE(mode.ok());
    EXPECT_EQ(mode.error().localizedDescription(), "Unsupported content mode: 0");

    // A side of zero gives a failure result rather than an empty picture.
    EXPECT_FALSE(
        UIImageResize::thumbnailImage_transparentBorder_cornerRadius_interpolationQuality(*picture, 0, 0, 0, InterpolationQuality::High)
            .ok());
    // A width of 1e12 is refused rather than producing a picture.
    EXPECT_FALSE(UIImageResize::resizedImage_interpolationQuality(*picture, Size { 1e12, 10 }, InterpolationQuality::High).ok());
    // A rectangle wholly outside the 10 x 10 picture cannot be cropped.
    EXPECT_FALSE(UIImageResize::croppedImage(*picture, Rect(20, 20, 5, 5)).ok());

    // A rectangle inside the picture crops to exactly its own 4 x 5 size.
    auto piece = imageByCropping_toRect(*picture, Rect(2, 3, 4, 5));
    ASSERT_TRUE(piece.ok());
    EXPECT_EQ(pixelSize(**piece), (Size { 4, 5 }));
}
