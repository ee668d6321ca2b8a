#pragma once

// A picture as the system handles it: a raster (BitmapImage) shown at a scale and in an
// orientation. Sizes are in points: the raster's pixel size divided by the scale, with
// width and height exchanged for the quarter-turn orientations.
//
// Decoding reads PNG (palette and transparency included), JPEG (its EXIF orientation
// becomes the image's orientation) and GIF (the first frame). Encoding writes PNG with
// the picture turned upright, and JPEG at a quality with the orientation recorded.

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The original's orientation values.
enum class ImageOrientation {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// What a picture from outside is for, which bounds how many pixels it may have: a page's
// picture (shown, copied, kept to read later) or a small one (a site's icon, a thumbnail).
// A larger picture is refused before its raster is allocated.
enum class PictureUse { Page, Icon };
inline constexpr std::uint64_t kMaxPagePicturePixels = 64ull << 20;
inline constexpr std::uint64_t kMaxIconPicturePixels = 1ull << 20;
std::uint64_t maxPixelsFor(PictureUse use);
// How long decoding such a picture may take before it is given up.
double maxDecodeSecondsFor(PictureUse use);

// The EXIF orientation tag (1-8) as an image orientation; anything else is Up.
ImageOrientation orientationFromEXIF(int tag);
int exifFromOrientation(ImageOrientation orientation);

class Image {
public:
    static Result<std::shared_ptr<Image>> decode(const Data& bytes, double scale = 1, PictureUse use = PictureUse::Page);
    // Decodes on one of the picture workers (PictureDecoding), so that a large picture
    // holds up nothing, and hands the picture (null when it cannot be decoded, or when too
    // many pictures already wait) to `done` on the calling run loop, unless `guard` has
    // expired by then. A picture whose guard expired while it waited is not decoded.
    using Decoded = std::function<void(std::shared_ptr<Image>)>;
    static void decodeElsewhere(Data bytes, PictureUse use, std::weak_ptr<const void> guard, Decoded done);
    // The same for a file, read on the worker too.
    static void loadElsewhere(std::string path, PictureUse use, std::weak_ptr<const void> guard, Decoded done);
    // As decode, but a PNG is only checked for its size and format now and decoded when its
    // pixels are first needed; pixels that then turn out unreadable stay transparent.
    static Result<std::shared_ptr<Image>> decodeWhenDrawn(Data bytes, double scale = 1);
    // Reads a file; a name ending in "@2x" before the extension gives scale 2.
    static Result<std::shared_ptr<Image>> load(const std::string& path, PictureUse use = PictureUse::Page);
    // A picture of the application bundle by name, with or without ".png"; the "@2x"
    // variant is preferred when present. Null when there is none. Decoded when drawn.
    static std::shared_ptr<Image> named(std::string_view name);
    static std::shared_ptr<Image> withBitmap(
        std::shared_ptr<const BitmapImage> bitmap, double scale = 1, ImageOrientation orientation = ImageOrientation::Up);
    // A picture whose raster of `pixelWidth` x `pixelHeight` in `format` is made by `draw`
    // when it is first needed, so a picture nobody draws costs nothing. Should `draw`
    // fail, the picture is transparent.
    using RasterMaker = std::function<std::shared_ptr<const BitmapImage>()>;
    static std::shared_ptr<Image> deferred(int pixelWidth, int pixelHeight, PixelFormat format, double scale, RasterMaker draw);

    Image(std::shared_ptr<const BitmapImage> bitmap, double scale, ImageOrientation orientation);

    Size size() const;
    double scale() const { return m_scale; }
    ImageOrientation orientation() const { return m_orientation; }
    // The raster's own size, before orientation.
    int pixelWidth() const;
    int pixelHeight() const;
    const std::shared_ptr<const BitmapImage>& bitmap() const;
    bool hasAlpha() const;
    // Every pixel is fully opaque, whatever the format declares (a picture that could not
    // be decoded is clear). Decodes a picture decoded when drawn; the answer is kept.
    bool isOpaque() const;

    // Maps raster pixel coordinates (origin top left, y down) to the upright picture's
    // pixel coordinates.
    AffineTransform uprightTransform() const;
    // The raster redrawn upright (orientation applied), at the same pixel density.
    std::shared_ptr<const BitmapImage> uprightBitmap() const;

    // Stretchable images: the caps stay as they are and the middle stretches when the
    // picture is drawn larger than its size. The right cap is width - left - 1 and the
    // bottom cap height - top - 1, as the original had it.
    std::shared_ptr<Image> stretchable(int leftCapWidth, int topCapHeight) const;
    int leftCapWidth() const { return m_leftCap; }
    int topCapHeight() const { return m_topCap; }
    EdgeInsets capInsets() const;

    Result<Data> pngData() const;
    // Quality from 0 (smallest) to 1 (best).
    Result<Data> jpegData(double quality) const;

private:
    class Raster;
    Image(std::shared_ptr<Raster> raster, double scale, ImageOrientation orientation);

    // Shared by the copies stretchable() makes.
    std::shared_ptr<Raster> m_raster;
    double m_scale { 1 };
    ImageOrientation m_orientation { ImageOrientation::Up };
    int m_leftCap { 0 };
    int m_topCap { 0 };
};

}
