/*
 * Puts the shared noise texture on a view in one of two ways. It can add a NoiseLayer sublayer
 * sized to the view's bounds, or paint the noise tile as a pattern into a graphics context. The
 * shorter entry points fill in the default opacity, layer index 0 and the normal blend mode.
 */
#include "views/ViewNoise.h"

#include "views/NoiseLayer.h"

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {
constexpr double kDefaultNoiseOpacity = 0.4;
}

void applyNoise(View& view)
{
    applyNoiseWithOpacity(view, kDefaultNoiseOpacity);
}

void applyNoiseWithOpacity(View& view, double opacity)
{
    applyNoiseWithOpacity_atLayerIndex(view, opacity, 0);
}

void applyNoiseWithOpacity_atLayerIndex(View& view, double opacity, std::size_t index)
{
    auto layer = std::make_shared<NoiseLayer>();
    // The frame is taken from the bounds at the time of the call.
    layer->setFrame(view.bounds());
    layer->setMasksToBounds(true);
    layer->setOpacity(opacity);
    // Index 0 puts the noise below every existing sublayer of the view.
    view.layer().insertSublayer(layer, index);
}

void drawCGNoise(View& view, GraphicsContext& context)
{
    drawCGNoiseWithOpacity(view, context, kDefaultNoiseOpacity);
}

void drawCGNoiseWithOpacity(View& view, GraphicsContext& context, double opacity)
{
    drawCGNoiseWithOpacity_blendMode(view, context, opacity, BlendMode::Normal);
}

void drawCGNoiseWithOpacity_blendMode(View& view, GraphicsContext& context, double opacity, BlendMode mode)
{
    auto tile = NoiseLayer::noiseTileImage();
    // Without a tile image nothing is drawn.
    if (!tile)
        return;
    // Save and restore keep the clip, blend mode and alpha from leaking into the rest of the
    // caller's drawing.
    context.saveState();
    context.clipToRect(view.bounds());
    context.setBlendMode(mode);
    context.setAlpha(opacity);
    context.fillRectWithPattern(view.bounds(), *tile);
    context.restoreState();
}
