#pragma once

// Noise helpers for any view: applyNoise lays a NoiseLayer over the view's own background
// (below its other sublayers), drawCGNoise fills the view's bounds with the noise tile from
// inside its own drawing.

#include "platform/graphics/GraphicsContext.h"

#include <cstddef>

namespace platform {
class View;
}

void applyNoise(platform::View& view);
void applyNoiseWithOpacity(platform::View& view, double opacity);
void applyNoiseWithOpacity_atLayerIndex(platform::View& view, double opacity, std::size_t index);

void drawCGNoise(platform::View& view, platform::GraphicsContext& context);
void drawCGNoiseWithOpacity(platform::View& view, platform::GraphicsContext& context, double opacity);
void drawCGNoiseWithOpacity_blendMode(platform::View& view, platform::GraphicsContext& context, double opacity, platform::BlendMode mode);
