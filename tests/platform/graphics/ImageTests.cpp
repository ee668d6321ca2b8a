/*
 * Tests image decoding, encoding and orientation handling. It covers palette PNG and GIF
 * transparency, refusal of bad bytes, deferred decoding that knows its size at once, point sizes
 * from scale and orientation, upright rasters for each orientation, PNG and JPEG round trips,
 * stretchable caps and bundle lookup by name. Test pictures are built in memory with libpng's
 * simplified writer, giflib's encoder and the marker raster, so each check compares exact pixels
 * or sizes.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/graphics/Image.h"
#include "support/TestSupport.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

using namespace platform;

namespace {

// A 2 x 2 palette PNG whose second entry is fully transparent (a tRNS chunk).
Data palettePNG()
{
    // The simplified libpng API needs a zeroed png_image with its version set.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = 2;
    std::uint8_t colormap[] = { 255, 0, 0, 255, 0, 0, 0, 0 };
    // Entry 0 sits at (0, 0) and (1, 1), entry 1 at (1, 0) and (0, 1).
    std::uint8_t indices[] = { 0, 1, 1, 0 };
    png_alloc_size_t size = 0;
    // With a null buffer the call only reports the needed size; the second call writes, and the
    // resize keeps the size it actually used.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, indices, 0, colormap));
    Data out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, indices, 0, colormap));
    out.resize(size);
    return out;
}

// A 3 x 2 raster with a distinct colour in each pixel, so any turn or mirror shows.
std::shared_ptr<const BitmapImage> marker()
{
    std::uint8_t rgba[] = {
        255,
        0,
        0,
        255,
        0,
        255,
        0,
        255,
        0,
        0,
        255,
        255,
        255,
        255,
        0,
        255,
        0,
        255,
        255,
        255,
        255,
        255,
        255,
        255,
    };
    // Rows are 12 bytes, three pixels of four bytes each.
    return BitmapImage::fromData(3, 2, { 8, ColorSpace::RGB, AlphaInfo::Last }, 12, rgba, sizeof rgba);
}

// giflib's output callback appends the bytes to the Data given to EGifOpen and reports them all
// written.
int gifWrite(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* out = static_cast<Data*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// A 2 x 1 GIF: a blue pixel and a transparent one.
Data transparentGIF()
{
    Data out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    GifColorType colours[2] = { { 0, 0, 255 }, { 0, 0, 0 } };
    ColorMapObject* map = GifMakeMapObject(2, colours);
    // GIF89 is needed for the graphics control extension that carries transparency.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 2, 1, 1, 0, map);
    // The last field makes palette index 1 transparent, so the second pixel comes out clear.
    GraphicsControlBlock control { DISPOSAL_UNSPECIFIED, false, 0, 1 };
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    EGifPutImageDesc(gif, 0, 0, 2, 1, false, nullptr);
    GifPixelType line[2] = { 0, 1 };
    EGifPutLine(gif, line, 2);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

}

TEST(Image, DecodesPaletteWithTransparency)
{
    auto image = Image::decode(palettePNG());
    ASSERT_TRUE(image.ok()) << image.error().localizedDescription();
    auto bitmap = (*image)->bitmap();
    EXPECT_EQ(bitmap->width(), 2);
    EXPECT_TRUE((*image)->hasAlpha());
    EXPECT_EQ(bitmap->pixelAt(0, 0), (RGBA8 { 255, 0, 0, 255 }));
    EXPECT_EQ(bitmap->pixelAt(1, 0).a, 0);
    EXPECT_EQ(bitmap->pixelAt(1, 1), (RGBA8 { 255, 0, 0, 255 }));
}

TEST(Image, DecodesGIFFirstFrameWithTransparency)
{
    auto image = Image::decode(transparentGIF());
    ASSERT_TRUE(image.ok()) << image.error().localizedDescription();
    EXPECT_EQ((*image)->size(), (Size { 2, 1 }));
    EXPECT_EQ((*image)->bitmap()->pixelAt(0, 0), (RGBA8 { 0, 0, 255, 255 }));
    EXPECT_EQ((*image)->bitmap()->pixelAt(1, 0).a, 0);
}

TEST(Image, RejectsBadBytes)
{
    Data png = palettePNG();
    Data truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    // A JPEG start marker and one segment header with nothing after them.
    Data jpegHeaderOnly = { 0xFF, 0xD8, 0xFF, 0xE0, 0, 4 };
    for (const Data& bytes : { Data {}, Data { 'h', 'e', 'l', 'l', 'o' }, truncated, jpegHeaderOnly })
        EXPECT_FALSE(Image::decode(bytes).ok());
    EXPECT_FALSE(Image::load("/nonexistent/picture.png").ok());
}

TEST(Image, DecodedWhenDrawnHasItsSizeAtOnceAndThePixelsOfAnImmediateDecode)
{
    auto png = Image(marker(), 1, ImageOrientation::Up).pngData();
    ASSERT_TRUE(png.ok());
    auto now = Image::decode(*png);
    // Scale 2 gives the 3 by 2 raster a size of 1.5 by 1 points, known from the header before any
    // pixels are decoded.
    auto later = Image::decodeWhenDrawn(*png, 2);
    ASSERT_TRUE(now.ok() && later.ok());
    EXPECT_EQ((*later)->size(), (Size { 1.5, 1 }));
    EXPECT_EQ((*later)->hasAlpha(), (*now)->hasAlpha());
    // A stretchable copy shares the one raster, decoded once.
    auto stretched = (*later)->stretchable(1, 0);
    EXPECT_EQ(stretched->bitmap(), (*later)->bitmap());
    EXPECT_EQ((*later)->bitmap()->format(), (*now)->bitmap()->format());
    EXPECT_EQ((*later)->bitmap()->copyData(), (*now)->bitmap()->copyData());

    // The header is checked at once; a body found damaged when drawn leaves the picture
    // transparent at its size.
    EXPECT_FALSE(Image::decodeWhenDrawn(Data { 'h', 'e', 'l', 'l', 'o' }).ok());
    Data damaged = *png;
    const std::string_view chunks(reinterpret_cast<const char*>(damaged.data()), damaged.size());
    const std::size_t pixels = chunks.find("IDAT");
    ASSERT_NE(pixels, std::string_view::npos);
    // XOR-ing every byte after the IDAT type up to the last 12 bytes, the IEND chunk, spoils the
    // pixel data but leaves the signature and header readable.
    for (std::size_t i = pixels + 4; i < damaged.size() - 12; ++i)
        damaged[i] ^= 0x5A;
    ASSERT_FALSE(Image::decode(damaged).ok());
    // Deferred decoding accepts the good header; the damaged body only shows when pixels are
    // needed.
    auto broken = Image::decodeWhenDrawn(damaged);
    ASSERT_TRUE(broken.ok());
    EXPECT_EQ((*broken)->pixelWidth(), 3);
    EXPECT_EQ((*broken)->bitmap()->width(), 3);
    EXPECT_EQ((*broken)->bitmap()->pixelAt(0, 0).a, 0);
    EXPECT_FALSE((*broken)->isOpaque());
}

TEST(Image, SizeInPointsFollowsScaleAndOrientation)
{
    Image plain(marker(), 2, ImageOrientation::Up);
    // 3 by 2 pixels at scale 2 are 1.5 by 1 points.
    EXPECT_EQ(plain.size(), (Size { 1.5, 1 }));
    Image turned(marker(), 1, ImageOrientation::Right);
    // Turning right swaps width and height in points, while pixelWidth stays that of the raster.
    EXPECT_EQ(turned.size(), (Size { 2, 3 }));
    EXPECT_EQ(turned.pixelWidth(), 3);
}

// Each orientation maps the raster's top-left pixel (red) to a known corner of the
// upright picture: (x, y) in the upright raster.
TEST(Image, UprightBitmapAppliesEveryOrientation)
{
    struct Case {
        ImageOrientation orientation;
        int redX, redY;
    } cases[] = {
        { ImageOrientation::Up, 0, 0 },
        { ImageOrientation::Down, 2, 1 },
        { ImageOrientation::Left, 0, 2 },
        { ImageOrientation::Right, 1, 0 },
        { ImageOrientation::UpMirrored, 2, 0 },
        { ImageOrientation::DownMirrored, 0, 1 },
        { ImageOrientation::LeftMirrored, 0, 0 },
        { ImageOrientation::RightMirrored, 1, 2 },
    };
    for (const Case& c : cases) {
        Image image(marker(), 1, c.orientation);
        auto upright = image.uprightBitmap();
        ASSERT_TRUE(upright);
        // At scale 1 the upright raster's pixel width equals the point width.
        EXPECT_EQ(upright->width(), image.size().width) << static_cast<int>(c.orientation);
        EXPECT_EQ(upright->pixelAt(c.redX, c.redY), (RGBA8 { 255, 0, 0, 255 })) << static_cast<int>(c.orientation);
    }
}

TEST(Image, PNGRoundTripIsUpright)
{
    Image turned(marker(), 1, ImageOrientation::Right);
    // The decoded PNG comes back Up with the turned 2 by 3 size, so the encoder wrote the pixels
    // already turned.
    auto png = turned.pngData();
    ASSERT_TRUE(png.ok());
    auto back = Image::decode(*png);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ((*back)->orientation(), ImageOrientation::Up);
    EXPECT_EQ((*back)->size(), (Size { 2, 3 }));
    EXPECT_EQ((*back)->bitmap()->pixelAt(1, 0), (RGBA8 { 255, 0, 0, 255 }));
    EXPECT_EQ((*back)->bitmap()->pixelAt(0, 0), (RGBA8 { 255, 255, 0, 255 }));
}

// Decoding turns unpremultiplied file pixels into the premultiplied raster; a pixel that
// is partly see-through comes back as it went in, within the rounding of one step.
TEST(Image, PNGRoundTripKeepsPartlyTransparentColours)
{
    const std::uint8_t rgba[] = { 200, 100, 50, 128, 10, 20, 30, 255, 255, 255, 255, 1, 0, 0, 0, 0 };
    auto bitmap = BitmapImage::fromData(2, 2, { 8, ColorSpace::RGB, AlphaInfo::Last }, 8, rgba, sizeof rgba);
    ASSERT_TRUE(bitmap);
    auto png = Image(bitmap, 1, ImageOrientation::Up).pngData();
    ASSERT_TRUE(png.ok());
    auto back = Image::decode(*png);
    ASSERT_TRUE(back.ok());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            RGBA8 sent = bitmap->pixelAt(x, y), got = (*back)->bitmap()->pixelAt(x, y);
            // Alpha must match exactly; colour may move one step through premultiplication.
            EXPECT_EQ(got.a, sent.a) << x << "," << y;
            EXPECT_NEAR(got.r, sent.r, 1) << x << "," << y;
            EXPECT_NEAR(got.g, sent.g, 1) << x << "," << y;
            EXPECT_NEAR(got.b, sent.b, 1) << x << "," << y;
        }
    }
    EXPECT_NEAR((*back)->bitmap()->pixelAt(0, 0).r, 200, 2);
    EXPECT_EQ((*back)->bitmap()->pixelAt(1, 0), (RGBA8 { 10, 20, 30, 255 }));
}

TEST(Image, JPEGRoundTripKeepsOrientation)
{
    // Flat blocks survive compression well enough to check colours.
    std::vector<std::uint8_t> rgba(32 * 16 * 4);
    // Two flat 16-pixel-wide halves, red on the left and blue on the right.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            std::uint8_t* p = rgba.data() + (y * 32 + x) * 4;
            p[0] = x < 16 ? 250 : 0;
            p[1] = 0;
            p[2] = x < 16 ? 0 : 250;
            p[3] = 255;
        }
    }
    auto bitmap = BitmapImage::fromData(32, 16, { 8, ColorSpace::RGB, AlphaInfo::Last }, 128, rgba.data(), rgba.size());
    for (ImageOrientation orientation : { ImageOrientation::Up, ImageOrientation::Right, ImageOrientation::DownMirrored }) {
        Image image(bitmap, 1, orientation);
        auto jpeg = image.jpegData(0.9);
        ASSERT_TRUE(jpeg.ok());
        auto back = Image::decode(*jpeg);
        ASSERT_TRUE(back.ok());
        // Unlike the PNG path, the JPEG keeps the orientation.
        EXPECT_EQ((*back)->orientation(), orientation);
        EXPECT_EQ((*back)->size(), image.size());
        // bitmap() keeps the stored 32 by 16 layout even for the turned case, so (28, 8) is in
        // range; both samples sit well inside their halves, away from the blended boundary.
        RGBA8 left = (*back)->bitmap()->pixelAt(4, 8), right = (*back)->bitmap()->pixelAt(28, 8);
        EXPECT_GT(left.r, 200);
        EXPECT_LT(left.b, 50);
        EXPECT_GT(right.b, 200);
        EXPECT_FALSE((*back)->hasAlpha());
    }
}

TEST(Image, StretchableCapsLeaveOnePixelToStretch)
{
    auto image = Image::withBitmap(marker())->stretchable(1, 0);
    // A left cap of 1 on the 3-pixel width leaves a right cap of 1 and one pixel to stretch; a top
    // cap of 0 leaves no vertical caps.
    EXPECT_EQ(image->capInsets(), (EdgeInsets { 0, 1, 0, 1 }));
    EXPECT_EQ(image->leftCapWidth(), 1);
}

TEST(Image, NamedFindsBundlePicturesPreferringDoubleDensity)
{
    std::string resources = Folders::temporary() + "/bundle";
    std::filesystem::create_directories(resources + "/images");
    auto png = Image(marker(), 1, ImageOrientation::Up).pngData();
    ASSERT_TRUE(png.ok());
    // Writes the same PNG bytes under each name.
    auto write = [&](const std::string& path) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    };
    write(resources + "/toast-box.png");
    write(resources + "/toast-box@2x.png");
    write(resources + "/images/scribelBkg.png");
    std::string saved = Folders::resources();
    // Pointing resources at the temporary bundle and resetting the main bundle makes named lookups
    // search it.
    Folders::setResources(resources);
    Bundle::resetMain();
    auto toast = Image::named("toast-box.png");
    ASSERT_TRUE(toast);
    // The @2x file wins, so the 3 by 2 raster counts as 1.5 by 1 points.
    EXPECT_EQ(toast->scale(), 2);
    EXPECT_EQ(toast->size(), (Size { 1.5, 1 }));
    // A name without extension is found, here in the images subfolder.
    EXPECT_TRUE(Image::named("scribelBkg"));
    EXPECT_FALSE(Image::named("missing"));
    // A name climbing out of the resources folder is refused.
    EXPECT_FALSE(Image::named("../bundle/toast-box"));
    // Restoring the folder and the main bundle returns later tests to the resources they had
    // before.
    Folders::setResources(saved);
    Bundle::resetMain();
}
