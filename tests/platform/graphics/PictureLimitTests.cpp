// Pictures from outside declare their size in a few header bytes: each decoder must refuse
// one larger than its use allows before it allocates the raster.

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "support/PeakMemory.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::uint32_t pngCrc(const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian32(Data& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<std::uint8_t>(value);
}

Data picturePNG(int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 200);
    auto bitmap = BitmapImage::fromData(width, height, { 8, ColorSpace::RGB, AlphaInfo::Last }, width * 4, pixels.data(), pixels.size());
    auto png = Image::withBitmap(bitmap)->pngData();
    EXPECT_TRUE(png.ok());
    return png.ok() ? png.value() : Data {};
}

Data pictureJPEG(int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 200);
    auto bitmap = BitmapImage::fromData(width, height, { 8, ColorSpace::RGB, AlphaInfo::Last }, width * 4, pixels.data(), pixels.size());
    auto jpeg = Image::withBitmap(bitmap)->jpegData(0.5);
    EXPECT_TRUE(jpeg.ok());
    return jpeg.ok() ? jpeg.value() : Data {};
}

int appendGIFBytes(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* out = static_cast<Data*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// A GIF whose screen is `width` x `height` and whose one frame is `frameWidth` x `frameHeight`.
Data pictureGIF(int width, int height, int frameWidth, int frameHeight)
{
    Data out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGIFBytes, &error);
    GifColorType colours[2] = { { 0, 0, 255 }, { 255, 0, 0 } };
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EGifPutScreenDesc(gif, width, height, 1, 0, map);
    EGifPutImageDesc(gif, 0, 0, frameWidth, frameHeight, false, nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(frameWidth), 1);
    for (int y = 0; y < frameHeight; ++y)
        EGifPutLine(gif, line.data(), frameWidth);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A small file declaring a picture of `width` x `height`: the PNG's header chunk and the
// JPEG's frame header are rewritten, the GIF's screen is that large around a 1 x 1 frame.
Data declaringPNG(std::uint32_t width, std::uint32_t height)
{
    Data png = picturePNG(1, 1);
    // Signature (8), length (4), "IHDR" (4), then width and height; the CRC covers the type
    // and the 13 bytes of data.
    putBigEndian32(png, 16, width);
    putBigEndian32(png, 20, height);
    putBigEndian32(png, 29, pngCrc(png.data() + 12, 17));
    return png;
}

Data declaringJPEG(std::uint16_t width, std::uint16_t height)
{
    Data jpeg = pictureJPEG(8, 8);
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // Marker (2), length (2), precision (1), then height and width.
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

}

TEST(PictureLimits, AFileDeclaringAHugePictureIsRefusedWithoutAllocatingIt)
{
    // 9000 x 9000 is 81 megapixels, above a page picture's 64: its raster alone would be
    // 324 MB.
    struct Bomb {
        const char* format;
        Data bytes;
    };
    const std::vector<Bomb> bombs {
        { "PNG", declaringPNG(9000, 9000) },
        { "JPEG", declaringJPEG(9000, 9000) },
        { "GIF", pictureGIF(9000, 9000, 1, 1) },
    };
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.format);
        ASSERT_LT(bomb.bytes.size(), 4096u);
        ASSERT_TRUE(testsupport::resetPeakMemory());
        const auto start = testsupport::residentBytes("VmRSS");
        auto decoded = Image::decode(bomb.bytes);
        const auto peak = testsupport::residentBytes();
        EXPECT_FALSE(decoded.ok());
        ASSERT_TRUE(start && peak);
        EXPECT_LT(testsupport::growthOver(*start, *peak), 16u << 20)
            << "grew by " << (testsupport::growthOver(*start, *peak) >> 20) << " MiB";
    }
}

TEST(PictureLimits, EachUseHasItsOwnBoundAndEveryFormatKeepsIt)
{
    // 1200 x 1000 is 1.2 megapixels: a page's picture, too large for a site's icon.
    struct Case {
        const char* format;
        Data bytes;
    };
    const std::vector<Case> cases {
        { "PNG", picturePNG(1200, 1000) },
        { "JPEG", pictureJPEG(1200, 1000) },
        { "GIF", pictureGIF(1200, 1000, 1200, 1000) },
        { "GIF with a frame larger than its screen", pictureGIF(16, 16, 1200, 1000) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_TRUE(Image::decode(c.bytes, 1, PictureUse::Page).ok());
        EXPECT_FALSE(Image::decode(c.bytes, 1, PictureUse::Icon).ok());
    }
    EXPECT_TRUE(Image::decode(picturePNG(256, 256), 1, PictureUse::Icon).ok());
}

TEST(PictureLimits, DecodedElsewhereArrivesOnTheCallersLoop)
{
    Data png = picturePNG(300, 200);
    auto guard = std::make_shared<int>(0);
    std::shared_ptr<Image> arrived;
    bool calledBack = false;
    Image::decodeElsewhere(png, PictureUse::Page, guard, [&](std::shared_ptr<Image> picture) {
        EXPECT_TRUE(RunLoop::isMainThread());
        calledBack = true;
        arrived = std::move(picture);
    });
    EXPECT_FALSE(calledBack);
    ASSERT_TRUE(testsupport::runUntil([&] { return calledBack; }));
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(arrived->pixelWidth(), 300);

    // Undecodable bytes give nothing.
    calledBack = false;
    Image::decodeElsewhere(Data { 'x' }, PictureUse::Page, guard, [&](std::shared_ptr<Image> picture) {
        calledBack = true;
        arrived = std::move(picture);
    });
    ASSERT_TRUE(testsupport::runUntil([&] { return calledBack; }));
    EXPECT_EQ(arrived, nullptr);

    // A file is read there too: a picture arrives, an oversized declaration gives nothing.
    const std::string file = path::appendingPathComponent(Folders::temporary(), "elsewhere.png");
    for (const auto& [bytes, width] : { std::pair { png, 300 }, std::pair { declaringPNG(9000, 9000), 0 } }) {
        ASSERT_TRUE(FileManager::writeData(file, bytes).ok());
        calledBack = false;
        Image::loadElsewhere(file, PictureUse::Page, guard, [&](std::shared_ptr<Image> picture) {
            EXPECT_TRUE(RunLoop::isMainThread());
            calledBack = true;
            arrived = std::move(picture);
        });
        EXPECT_FALSE(calledBack);
        ASSERT_TRUE(testsupport::runUntil([&] { return calledBack; }));
        EXPECT_EQ(arrived ? arrived->pixelWidth() : 0, width);
    }
}
