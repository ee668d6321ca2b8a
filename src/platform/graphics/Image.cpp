/*
 * Turns encoded bytes, files and bundle resources into Image objects, and turns images back into
 * PNG or JPEG data. Each Image holds a shared Raster. The Raster either wraps a finished
 * BitmapImage or keeps a maker that draws the pixels under a once-flag on first use, so every
 * thread sees the same bitmap. decode picks a codec from the leading bytes and caps the pixel
 * count by PictureUse; the Elsewhere variants run the same work on a PictureDecoding worker and
 * post the result back to the caller's run loop. Scale and orientation only change how the raster
 * is read, and size(), uprightTransform() and uprightBitmap() apply them on demand.
 */
#include "platform/graphics/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CairoSupport.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/PictureDecoding.h"

#include "platform/foundation/Log.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace platform {

using namespace cairosupport;

// Tag 1 and any value outside 2 to 8 give Up, so a missing or garbled tag shows the raster as it
// is stored.
ImageOrientation orientationFromEXIF(int tag)
{
    switch (tag) {
    case 2:
        return ImageOrientation::UpMirrored;
    case 3:
        return ImageOrientation::Down;
    case 4:
        return ImageOrientation::DownMirrored;
    case 5:
        return ImageOrientation::LeftMirrored;
    case 6:
        return ImageOrientation::Right;
    case 7:
        return ImageOrientation::RightMirrored;
    case 8:
        return ImageOrientation::Left;
    default:
        return ImageOrientation::Up;
    }
}

// Inverts orientationFromEXIF by trying tags 1 to 8 in turn. Those tags cover all eight
// orientations, so the final 1 is reached only for a value outside the enum.
int exifFromOrientation(ImageOrientation orientation)
{
    for (int tag = 1; tag <= 8; ++tag) {
        if (orientationFromEXIF(tag) == orientation)
            return tag;
    }
    return 1;
}

namespace {

// These four rotate by a quarter turn, so the upright picture's width is the raster's height.
bool isQuarterTurn(ImageOrientation o)
{
    return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored
        || o == ImageOrientation::RightMirrored;
}

// "name@2x.png" holds two pixels to the point.
double scaleOfFile(const std::string& path)
{
    std::string stem = std::filesystem::path(path).stem().string();
    return stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0 ? 2 : 1;
}

Result<Data> readFile(const std::string& path)
{
    // Reads the whole file into memory. A failed open or a read error (badbit) reports errno;
    // reaching the end of the stream is not an error.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error::fromErrno("Cannot open " + path, errno);
    // The extra parentheses keep this from parsing as a function declaration.
    Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return Error::fromErrno("Cannot read " + path, errno);
    return bytes;
}

}

// The pixels of a picture: given, or made once on first use by whichever thread asks.
class Image::Raster {
public:
    // Precondition: bitmap is non-null, since its size and format are read here.
    explicit Raster(std::shared_ptr<const BitmapImage> bitmap)
        : m_width(bitmap->width()),
          m_height(bitmap->height()),
          m_format(bitmap->format()),
          m_bitmap(std::move(bitmap))
    {
        // An empty call_once marks the flag as done, so bitmap() never looks for a maker this
        // Raster does not have.
        std::call_once(m_made, [] {});
    }
    // Size and format are given up front, so width(), height() and format() answer without
    // drawing.
    Raster(int width, int height, PixelFormat format, RasterMaker draw)
        : m_width(width),
          m_height(height),
          m_format(format),
          m_draw(std::move(draw))
    {
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    const PixelFormat& format() const { return m_format; }

    const std::shared_ptr<const BitmapImage>& bitmap()
    {
        // Whichever thread asks first runs the maker, and the others wait for it to finish. If the
        // maker throws, call_once leaves the flag unset and the next call tries again.
        std::call_once(m_made, [this] {
            auto drawn = m_draw();
            // Dropping the maker after its one run frees whatever it captured, such as encoded
            // bytes or a path.
            m_draw = nullptr;
            // A result whose size differs from the announced one is refused, because pixelWidth()
            // and pixelHeight() have already reported that size to callers.
            if (drawn && drawn->width() == m_width && drawn->height() == m_height) {
                m_bitmap = std::move(drawn);
                return;
            }
            platform::log("A picture could not be drawn; it stays transparent.");
            // A zero-filled ARGB32 raster is fully transparent. For example, 3 by 2 pixels gives
            // 24 zero bytes.
            std::vector<std::uint8_t> clear(static_cast<std::size_t>(m_width) * m_height * 4, 0);
            m_bitmap = BitmapImage::fromARGB32(m_width, m_height, m_format, std::move(clear));
        });
        return m_bitmap;
    }

    bool opaque()
    {
        // Runs once, and draws a deferred picture if it has not been drawn yet. ANDing every
        // 32-bit pixel leaves 0xFF in the top byte only when every pixel's alpha is 0xFF. An empty
        // raster counts as not opaque.
        std::call_once(m_opaqueKnown, [this] {
            // Native-order premultiplied ARGB: the top byte is the alpha.
            const auto& pixels = bitmap()->argb32();
            std::uint32_t all = 0xFFFFFFFFu;
            // The bound at + 4 <= size skips a trailing partial pixel.
            for (std::size_t at = 0; at + 4 <= pixels.size(); at += 4) {
                std::uint32_t pixel;
                std::memcpy(&pixel, pixels.data() + at, 4);
                all &= pixel;
            }
            m_opaque = !pixels.empty() && (all >> 24) == 0xFF;
        });
        return m_opaque;
    }

private:
    int m_width;
    int m_height;
    PixelFormat m_format;
    RasterMaker m_draw;
    std::once_flag m_made;
    std::shared_ptr<const BitmapImage> m_bitmap;
    std::once_flag m_opaqueKnown;
    bool m_opaque { false };
};

Image::Image(std::shared_ptr<const BitmapImage> bitmap, double scale, ImageOrientation orientation)
    : Image(std::make_shared<Raster>(std::move(bitmap)), scale, orientation)
{
}

// A scale of zero or below becomes 1, so size() never divides by zero or flips the sign of a size.
Image::Image(std::shared_ptr<Raster> raster, double scale, ImageOrientation orientation)
    : m_raster(std::move(raster)),
      m_scale(scale > 0 ? scale : 1),
      m_orientation(orientation)
{
}

std::shared_ptr<Image> Image::deferred(int pixelWidth, int pixelHeight, PixelFormat format, double scale, RasterMaker draw)
{
    // An empty size or a missing maker gives null. Deferred pictures always start Up.
    if (pixelWidth <= 0 || pixelHeight <= 0 || !draw)
        return nullptr;
    auto raster = std::make_shared<Raster>(pixelWidth, pixelHeight, format, std::move(draw));
    // Uses new rather than make_shared because this constructor is private.
    return std::shared_ptr<Image>(new Image(std::move(raster), scale, ImageOrientation::Up));
}

int Image::pixelWidth() const
{
    return m_raster->width();
}
int Image::pixelHeight() const
{
    return m_raster->height();
}
const std::shared_ptr<const BitmapImage>& Image::bitmap() const
{
    return m_raster->bitmap();
}
bool Image::hasAlpha() const
{
    return m_raster->format().hasAlpha();
}
bool Image::isOpaque() const
{
    return m_raster->opaque();
}

std::uint64_t maxPixelsFor(PictureUse use)
{
    return use == PictureUse::Icon ? kMaxIconPicturePixels : kMaxPagePicturePixels;
}

double maxDecodeSecondsFor(PictureUse use)
{
    return use == PictureUse::Icon ? 2 : 10;
}

Result<std::shared_ptr<Image>> Image::decode(const Data& bytes, double scale, PictureUse use)
{
    const std::uint64_t maxPixels = maxPixelsFor(use);
    Result<codecs::Decoded> decoded = Error::withDescription("Unknown image format");
    // The format is chosen by its signature alone. Bytes that match no signature keep the "Unknown
    // image format" error.
    if (codecs::looksLikePNG(bytes))
        decoded = codecs::decodePNG(bytes, maxPixels);
    else if (codecs::looksLikeJPEG(bytes))
        decoded = codecs::decodeJPEG(bytes, maxPixels, maxDecodeSecondsFor(use));
    else if (codecs::looksLikeGIF(bytes))
        decoded = codecs::decodeGIF(bytes, maxPixels);
    if (!decoded.ok())
        return decoded.releaseError();
    // PNG and GIF report EXIF 1, so they stay Up. A JPEG's tag becomes the image's orientation.
    return std::make_shared<Image>(decoded->bitmap, scale, orientationFromEXIF(decoded->exifOrientation));
}

Result<std::shared_ptr<Image>> Image::load(const std::string& path, PictureUse use)
{
    Data bytes = TRY(readFile(path));
    return decode(bytes, scaleOfFile(path), use);
}

namespace {

// Runs `make` on a picture worker and hands its picture to `done` on `caller`; null at
// once when the workers' queue is full.
void pictureElsewhere(std::weak_ptr<const void> guard, Image::Decoded done, std::function<std::shared_ptr<Image>()> make)
{
    // The caller's run loop is captured here, on the calling thread, before the work moves to a
    // worker.
    std::shared_ptr<RunLoop> caller = RunLoop::current();
    auto hand = [caller, guard, done](std::shared_ptr<Image> picture) {
        caller->post([picture = std::move(picture), guard, done] {
            // The guard is checked again on delivery, because the owner may have gone while the
            // decode ran.
            if (!guard.expired())
                done(picture);
        });
    };
    const bool queued = PictureDecoding::submit([guard, hand, make = std::move(make)] {
        // Nobody waits for a picture whose owner went while it was queued.
        if (guard.expired())
            return;
        hand(make());
    });
    // When the queue refuses the job, done still receives null through a post, never inside this
    // call, so callers see the same ordering either way.
    if (!queued)
        hand(nullptr);
}

}

void Image::decodeElsewhere(Data bytes, PictureUse use, std::weak_ptr<const void> guard, Decoded done)
{
    pictureElsewhere(std::move(guard), std::move(done), [bytes = std::move(bytes), use]() -> std::shared_ptr<Image> {
        // Bytes carry no file name that could say @2x, so the scale is 1.
        auto decoded = decode(bytes, 1, use);
        return decoded.ok() ? decoded.value() : nullptr;
    });
}

void Image::loadElsewhere(std::string path, PictureUse use, std::weak_ptr<const void> guard, Decoded done)
{
    pictureElsewhere(std::move(guard), std::move(done), [path = std::move(path), use]() -> std::shared_ptr<Image> {
        auto loaded = load(path, use);
        return loaded.ok() ? loaded.value() : nullptr;
    });
}

Result<std::shared_ptr<Image>> Image::decodeWhenDrawn(Data bytes, double scale)
{
    // Only PNG is deferred; any other format is decoded at once.
    if (!codecs::looksLikePNG(bytes))
        return decode(bytes, scale);
    // The header check refuses an oversized PNG now. A deferred picture can then fail later only
    // on bad pixel data, which leaves it transparent.
    codecs::PNGHeader header = TRY(codecs::readPNGHeader(bytes, kMaxPagePicturePixels));
    // The bytes move into a shared_ptr so that the copyable maker keeps one copy alive until it
    // runs.
    auto kept = std::make_shared<Data>(std::move(bytes));
    return deferred(header.width, header.height, header.declared, scale, [kept]() -> std::shared_ptr<const BitmapImage> {
        auto decoded = codecs::decodePNG(*kept, kMaxPagePicturePixels);
        return decoded.ok() ? decoded->bitmap : nullptr;
    });
}

std::shared_ptr<Image> Image::named(std::string_view name)
{
    if (name.empty())
        return nullptr;
    std::string base(name);
    std::string type = "png";
    // "icon.jpg" splits into base "icon" and type "jpg". A dot before the last slash, as in
    // "ui.v2/back", belongs to a folder, so the type stays png.
    auto dot = base.rfind('.');
    if (dot != std::string::npos && base.find('/', dot) == std::string::npos) {
        type = base.substr(dot + 1);
        base.resize(dot);
    }
    const Bundle& bundle = Bundle::main();
    // Searches the bundle root and then "images", and in each tries the @2x name before the plain
    // one. The first candidate that reads and decodes wins; a failure moves on to the next.
    for (const char* folder : { "", "images" }) {
        for (const std::string& candidate : { base + "@2x", base }) {
            auto path = bundle.pathForResource(candidate, type, folder);
            if (!path)
                continue;
            // The application's own pictures are decoded when first drawn: many are never
            // drawn at all (a splash screen that goes at once, pictures of hidden panels).
            auto bytes = readFile(*path);
            if (!bytes.ok())
                continue;
            auto image = decodeWhenDrawn(std::move(bytes.value()), scaleOfFile(*path));
            if (image.ok())
                return *image;
        }
    }
    return nullptr;
}

std::shared_ptr<Image> Image::withBitmap(std::shared_ptr<const BitmapImage> bitmap, double scale, ImageOrientation orientation)
{
    if (!bitmap)
        return nullptr;
    return std::make_shared<Image>(std::move(bitmap), scale, orientation);
}

Size Image::size() const
{
    // A 200 by 100 raster at scale 2 is 100 by 50 points; turned Left it is 50 by 100.
    double w = pixelWidth() / m_scale, h = pixelHeight() / m_scale;
    if (isQuarterTurn(m_orientation))
        std::swap(w, h);
    return { w, h };
}

AffineTransform Image::uprightTransform() const
{
    double w = pixelWidth(), h = pixelHeight();
    // For the quarter turns the upright picture is h wide and w tall, which is why h and w appear
    // as the translations of those cases.
    switch (m_orientation) {
    case ImageOrientation::Up:
        return {};
    case ImageOrientation::Down:
        return { -1, 0, 0, -1, w, h };
    case ImageOrientation::Left:
        return { 0, -1, 1, 0, 0, w };
    case ImageOrientation::Right:
        return { 0, 1, -1, 0, h, 0 };
    case ImageOrientation::UpMirrored:
        return { -1, 0, 0, 1, w, 0 };
    case ImageOrientation::DownMirrored:
        return { 1, 0, 0, -1, 0, h };
    case ImageOrientation::LeftMirrored:
        return { 0, 1, 1, 0, 0, 0 };
    case ImageOrientation::RightMirrored:
        return { 0, -1, -1, 0, h, w };
    }
    // Reached only for a value outside the enum.
    return {};
}

std::shared_ptr<const BitmapImage> Image::uprightBitmap() const
{
    // An Up picture returns its own bitmap, shared rather than redrawn.
    if (m_orientation == ImageOrientation::Up)
        return bitmap();
    const BitmapImage& raster = *bitmap();
    int w = raster.width(), h = raster.height();
    if (isQuarterTurn(m_orientation))
        std::swap(w, h);
    // The target takes the upright size, with the sides swapped for quarter turns.
    SurfacePtr target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    SurfacePtr source = wrapBitmap(raster);
    ContextPtr cr(cairo_create(target.get()));
    cairo_matrix_t matrix = toCairo(uprightTransform());
    cairo_set_matrix(cr.get(), &matrix);
    cairo_set_source_surface(cr.get(), source.get(), 0, 0);
    // Nearest filtering copies each pixel exactly; a whole-pixel turn or flip needs no blending.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
    cairo_paint(cr.get());
    // The context is released before the surface is read back, so nothing still draws into it.
    cr.reset();
    return bitmapFromSurface(target.get(), raster.format());
}

std::shared_ptr<Image> Image::stretchable(int leftCapWidth, int topCapHeight) const
{
    // The copy shares the Raster, so the pixels are not duplicated and a deferred picture is drawn
    // at most once for both images. Negative caps become 0.
    auto copy = std::make_shared<Image>(*this);
    copy->m_leftCap = std::max(0, leftCapWidth);
    copy->m_topCap = std::max(0, topCapHeight);
    return copy;
}

EdgeInsets Image::capInsets() const
{
    if (m_leftCap == 0 && m_topCap == 0)
        return {};
    Size s = size();
    double left = m_leftCap, top = m_topCap;
    // For a 20 by 10 point picture with caps 5 and 4, the insets are top 4, left 5, bottom 5 and
    // right 14, which leaves one point each way to stretch. A zero cap keeps its opposite inset at
    // 0 as well.
    double right = m_leftCap ? std::max(0.0, s.width - left - 1) : 0;
    double bottom = m_topCap ? std::max(0.0, s.height - top - 1) : 0;
    return { top, left, bottom, right };
}

Result<Data> Image::pngData() const
{
    // PNG has no orientation field, so the pixels are turned upright before they are written.
    auto upright = uprightBitmap();
    if (!upright)
        return Error::withDescription("Cannot turn the picture upright");
    return codecs::encodePNG(*upright);
}

Result<Data> Image::jpegData(double quality) const
{
    // A quality of 0.85 becomes 85, after the value is clamped to 0 to 1. The raster is kept as
    // stored, and its orientation goes into the EXIF block.
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    return codecs::encodeJPEG(*bitmap(), q, exifFromOrientation(m_orientation));
}

}
