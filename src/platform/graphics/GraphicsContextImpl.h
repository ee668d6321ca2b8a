#pragma once

// Private to the graphics folder: the cairo state behind a GraphicsContext, shared by the
// bitmap and PDF contexts that make one.

#include "platform/graphics/CairoSupport.h"
#include "platform/graphics/GraphicsContext.h"

#include <optional>
#include <vector>

namespace platform {

struct GraphicsContext::Impl {
    struct Shadow {
        Size offset;
        double blur { 0 };
        Color color;
    };
    struct State {
        Color fill { Color::black() };
        Color stroke { Color::black() };
        double alpha { 1 };
        BlendMode blend { BlendMode::Normal };
        InterpolationQuality quality { InterpolationQuality::Default };
        std::optional<Shadow> shadow;
    };

    cairosupport::SurfacePtr surface;
    cairosupport::ContextPtr cr;
    BaseOrientation orientation { BaseOrientation::YDown };
    Size size;
    // Device pixels per base unit.
    double deviceScale { 1 };
    State state;
    std::vector<State> stack;
    // The states at each open transparency layer's begin, with the depth of the state
    // stack then.
    std::vector<std::pair<State, std::size_t>> transparencyLayers;

    Impl(cairosupport::SurfacePtr target, BaseOrientation orientation, Size size, double deviceScale);
    // Puts the graphics state back to what a fresh context has (a new PDF page).
    void reset();
    cairo_matrix_t baseMatrix() const;
};

}
