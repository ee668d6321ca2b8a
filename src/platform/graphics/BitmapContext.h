#pragma once

// A bitmap context: a GraphicsContext over a raster of pixels in a declared format, whose
// pixels can be read back and made into an image.
//
// Two ways to make one, with different base orientations (see GraphicsContext.h):
//   - create(width, height, format): the original's bitmap context. Pixel sizes, y-up
//     coordinates with the origin at the bottom left. Image resizing, corner clipping and
//     transparent borders are written for this convention.
//   - createForImage(size, opaque, scale): an image context for rendering views and
//     drawing sketches. Sizes in points, y-down coordinates with the origin at the top
//     left, scale pixels per point.
// In both, the raster's row 0 is the top of the picture: pixelAt(x, 0) and the first row
// of data() are the visual top edge. A new context is transparent (black when its format
// has no alpha).

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/GraphicsContext.h"

#include <memory>

namespace platform {

class Image;

class BitmapContext final : public GraphicsContext {
public:
    // Null when a size is not positive, too large, or the format is not supported.
    static std::unique_ptr<BitmapContext> create(int width, int height, PixelFormat format);
    static std::unique_ptr<BitmapContext> createForImage(Size size, bool opaque = false, double scale = 1);
    ~BitmapContext() override;

    int width() const { return m_width; }
    int height() const { return m_height; }
    const PixelFormat& format() const { return m_format; }
    int bitsPerComponent() const { return m_format.bitsPerComponent; }
    ColorSpace colorSpace() const { return m_format.colorSpace; }
    AlphaInfo alphaInfo() const { return m_format.alphaInfo; }
    std::size_t bytesPerRow() const;
    // Pixels per point.
    double contentScale() const { return m_scale; }

    // The pixels in the declared format, rows of bytesPerRow().
    Data data() const;
    RGBA8 pixelAt(int x, int y) const;
    // The raster itself, rows of rowStride() bytes of native-order 32-bit pixels (image
    // contexts: premultiplied ARGB): a look without a copy, good until drawing goes on.
    const std::uint8_t* pixelRows() const;
    std::size_t rowStride() const;
    // A snapshot of the pixels; drawing on afterwards does not change it.
    std::shared_ptr<const BitmapImage> makeImage() const;
    // The snapshot as a picture at the context's scale.
    std::shared_ptr<Image> makeUIImage() const;

private:
    BitmapContext(std::unique_ptr<Impl> impl, int width, int height, PixelFormat format, double scale);

    int m_width;
    int m_height;
    PixelFormat m_format;
    double m_scale;
};

}
