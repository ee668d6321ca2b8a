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

// A pango layout of the text under the options; pango lays it out when it is first read.
std::shared_ptr<PangoLayout> makeLayout(std::string_view text, const Font& font, const TextLayoutOptions& options);

// Adds a layout's lines to `out`, as if its text began `base` bytes into the whole text
// and its top lay `top` pango units down; stops at the options' limits of lines and
// height. Answers the bottom of its last line, in pango units.
int addLines(const std::shared_ptr<PangoLayout>& layout, std::size_t base, int top, const TextLayoutOptions& options, double alignWidth,
    Laidout& out, double& widest);

// Positions in laid-out lines whose starts count bytes of `text` (see TextMeasure.h).
Rect caretRectIn(const Laidout& laid, std::string_view text, const Font& font, std::size_t byteOffset);
void addSelectionRects(const Laidout& laid, const Font& font, std::size_t startByte, std::size_t endByte, std::vector<Rect>& rects);
std::size_t byteOffsetIn(const Laidout& laid, std::string_view text, Point point);

// `alignWidth` is the width the alignment works in (the rect's width when drawing).
Laidout layOut(std::string_view text, const Font& font, const TextLayoutOptions& options, double alignWidth);

// The same layout, read-only and remembered for long texts on this thread: between two
// edits of a document, painting each of its tiles and placing its caret lay out the very
// same text again. A long text of several paragraphs with no limit on its lines is laid
// out a paragraph at a time, and the paragraphs are remembered too: a key typed in a
// document lays out again only the paragraph it changed.
std::shared_ptr<const Laidout> layOutShared(std::string_view text, const Font& font, const TextLayoutOptions& options, double alignWidth);

}
