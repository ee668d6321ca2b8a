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
#include <vector>

namespace platform::textengine {

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};

struct Laidout {
    // The pango layouts the lines come from: one of the whole text, or one per paragraph
    // of a long text (see layOutShared). Shared: a paragraph's layout serves every text it
    // stands in.
    std::vector<std::shared_ptr<PangoLayout>> layouts;
    TextLayoutResult result;
    // Lines of the pango layouts to draw (the first result.lines.size() of them), with the
    // x offset that places each under the alignment in `width`.
    std::vector<double> lineOffsets;
    // Each line's pango line, and the byte of the text where its layout's text begins:
    // pango's byte indices in that line count from there.
    std::vector<PangoLayoutLine*> pangoLines;
    std::vector<std::size_t> lineBases;
};

// `alignWidth` is the width the alignment works in (the rect's width when drawing).
Laidout layOut(std::string_view text, const Font& font, const TextLayoutOptions& options, double alignWidth);

// The same layout, read-only and remembered for long texts on this thread: between two
// edits of a document, painting each of its tiles and placing its caret lay out the very
// same text again. A long text of several paragraphs with no limit on its lines is laid
// out a paragraph at a time, and the paragraphs are remembered too: a key typed in a
// document lays out again only the paragraph it changed.
std::shared_ptr<const Laidout> layOutShared(std::string_view text, const Font& font, const TextLayoutOptions& options, double alignWidth);

}
