/*
 * Fills a layer's bounds with a repeated grain tile. The tile is built once per process by
 * scattering small grey dots of random shade and opacity into a bitmap at the main screen's scale.
 * Every NoiseLayer shares that tile: a frame change only marks the layer for redrawing, and
 * drawing lays the tile as a pattern over the bounds.
 */
#include "views/NoiseLayer.h"

#include "platform/foundation/Random.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"

#include <mutex>

using namespace platform;

void NoiseLayer::setFrame(const Rect& frame)
{
    Layer::setFrame(frame);
    setNeedsDisplay();
}

void NoiseLayer::drawInContext(GraphicsContext& context)
{
    auto tile = noiseTileImage();
    // With no tile, because the bitmap context could not be made, the layer draws nothing.
    if (!tile)
        return;
    context.saveState();
    context.fillRectWithPattern(bounds(), *tile);
    context.restoreState();
}

void NoiseLayer::drawPixelInContext_point_width_opacity_whiteLevel(
    GraphicsContext& context, Point point, double width, double opacity, double whiteLevel)
{
    context.setFillColor(Color::grey(whiteLevel, opacity));
    context.fillEllipseInRect(Rect(point.x - width / 2, point.y - width / 2, width, width));
}

std::shared_ptr<const Image> NoiseLayer::noiseTileImage()
{
    static std::once_flag once;
    static std::shared_ptr<const Image> tile;
    std::call_once(once, [] {
        // A scale of 2 gives an 80-pixel tile; a scale that is not positive falls back to 1.
        double scale = Screen::main().scale() > 0 ? Screen::main().scale() : 1.0;
        auto side = static_cast<unsigned>(scale * kTileSide);
        auto context = BitmapContext::create(
            static_cast<int>(side), static_cast<int>(side), PixelFormat { 8, ColorSpace::RGB, AlphaInfo::PremultipliedLast });
        if (!context)
            return;
        for (int i = 0; i < kDotCount; ++i) {
            // Four draws per dot, in this order, so a fixed random source gives a fixed tile.
            std::uint32_t r1 = random32();
            std::uint32_t r2 = random32();
            std::uint32_t r3 = random32();
            std::uint32_t r4 = random32();
            // Each coordinate falls in 0..side inclusive, so a dot may be centred on the tile's
            // far edge.
            Point point { static_cast<double>(r1 % (side + 1)), static_cast<double>(r2 % (side + 1)) };
            // The opacity is taken as a fraction, like the white level beside it.
            double opacity = static_cast<double>(r3 % 100) / 100.0;
            double whiteLevel = static_cast<double>(r4 % 100) / 100.0;
            drawPixelInContext_point_width_opacity_whiteLevel(*context, point, scale * 0.3, opacity, whiteLevel);
        }
        // The image carries the scale, so 80 pixels at scale 2 draw as the 40-point tile.
        tile = Image::withBitmap(context->makeImage(), scale, ImageOrientation::Up);
    });
    return tile;
}
