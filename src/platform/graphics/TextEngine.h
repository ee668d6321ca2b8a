#pragma once

// Private to the graphics folder: the pango layouts behind measuring and drawing text.
// Measuring and drawing build their layout here, from the same per-thread pango context
// (72 units to the inch, so a point is a unit; no hinting of metrics and no rounding of
// glyph positions, so the layout does not depend on the surface it is drawn on).

#include "platform/graphics/TextMeasure.h"

#include <glib-object.h>
#include <memory>
#include <pango/pango.h>
#include <string_view>

namespace platform::textengine {

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct Laidout {
    LayoutPtr layout;
    TextLayoutResult result;
    // Lines of the pango layout to draw (the first result.lines.size() of them), with the
    // x offset that places each under the alignment in `width`.
    std::vector<double> lineOffsets;
};

// `alignWidth` is the width the alignment works in (the rect's width when drawing).
Laidout layOut(std::string_view text, const Font& font, const TextLayoutOptions& options, double alignWidth);

// The same layout, read-only and remembered for long texts on this thread: between two
// edits of a document, painting each of its tiles and placing its caret lay out the very
// same text again.
std::shared_ptr<const Laidout> layOutShared(std::string_view text, const Font& font, const TextLayoutOptions& options, double alignWidth);

}
