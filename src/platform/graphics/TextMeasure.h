#pragma once

// Measuring text the way it will be drawn: the same engine lays out text for measuring
// and for drawing (GraphicsContext::drawText), with the same font, the same wrap width and
// the same options, so a size measured here is the size drawn and the lines break at the
// same places. Sizes are rounded up to whole points, as the original's measurements were.

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LineBreak { WordWrap, CharacterWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
enum class TextAlignment { Left, Center, Right, Justified, Natural };

struct TextLayoutOptions {
    // The wrap width; 0 lays the text out on unbroken lines (only its own line breaks).
    double width { 0 };
    // A height limit: only the lines that fit whole are kept (always at least the first).
    // 0 is unbounded.
    double height { 0 };
    // At most this many lines; 0 is as many as the text needs.
    int numberOfLines { 0 };
    // Word and character wrap break lines at the width. Clip and the truncating modes wrap
    // at words too when more than one line is allowed; the truncating modes put an
    // ellipsis where the allowed lines end, clip cuts the last line off at the width.
    LineBreak lineBreak { LineBreak::WordWrap };
    TextAlignment alignment { TextAlignment::Left };
};

struct TextLine {
    // The line's byte range in the UTF-8 text.
    std::size_t start { 0 };
    std::size_t length { 0 };
    // Its box in the layout (origin top left of the text, y down) and baseline.
    Rect frame;
    double baseline { 0 };
};

struct TextLayoutResult {
    Size size; // rounded up to whole points
    std::vector<TextLine> lines;
};

// The size of `text` in `font` on one line.
Size measureText(std::string_view text, const Font& font);
// The size of `text` wrapped to `width` (height unbounded).
Size measureText(std::string_view text, const Font& font, double width, LineBreak lineBreak = LineBreak::WordWrap);
// The size of `text` wrapped to the constraint's width, keeping the whole lines that fit
// its height.
Size measureText(std::string_view text, const Font& font, Size constraint, LineBreak lineBreak = LineBreak::WordWrap);
// The full layout: size and lines.
TextLayoutResult layoutText(std::string_view text, const Font& font, const TextLayoutOptions& options);

}

namespace platform {

// Positions inside laid-out text, for carets, selections and pointer hits in text inputs.
// The layout is the one drawing makes with the same options (lines aligned within
// options.width); offsets are byte offsets into the UTF-8 text, rectangles and points are
// in the layout's coordinates (origin at the top left of the text).
Rect caretRectInText(std::string_view text, const Font& font, const TextLayoutOptions& options, std::size_t byteOffset);
std::vector<Rect> selectionRectsInText(
    std::string_view text, const Font& font, const TextLayoutOptions& options, std::size_t startByte, std::size_t endByte);
// The offset of the character boundary nearest to the point (on the nearest line).
std::size_t byteOffsetAtPoint(std::string_view text, const Font& font, const TextLayoutOptions& options, Point point);

}
