#pragma once

// NoiseLayer: a fine random grain laid over flat surfaces (toolbars, curtains). Every
// layer repeats one process-wide 40-point tile, drawn once with 10,000 random dots.

#include "platform/ui/Layer.h"

#include <memory>

namespace platform {
class GraphicsContext;
class Image;
}

class NoiseLayer : public platform::Layer {
public:
    static constexpr double kTileSide = 40;
    static constexpr int kDotCount = 10000;

    void setFrame(const platform::Rect& frame) override;
    void drawInContext(platform::GraphicsContext& context) override;

    // The shared tile, made on first use at the main screen's scale.
    static std::shared_ptr<const platform::Image> noiseTileImage();
    // A filled circle of diameter `width` centred on `point`, grey `whiteLevel` at `opacity`.
    static void drawPixelInContext_point_width_opacity_whiteLevel(
        platform::GraphicsContext& context, platform::Point point, double width, double opacity, double whiteLevel);
};
