#pragma once

// A long text laid out paragraph by paragraph (a paragraph ends at a line feed), each
// paragraph's layout kept for as long as the paragraph stands: an edit lays out again
// only the paragraphs it touched, and the height follows from each paragraph's own. A
// paragraph is shaped only when something asks about its lines (drawing them, a caret or
// a point in them); until then its height is estimated from its length, so opening a
// long text shapes what is shown first and nothing else.
//
// The text itself is the owner's: every question passes it, as it stands after the last
// setText or replace. Offsets are bytes of the UTF-8 text; positions are in the layout's
// coordinates (origin at the top left of the text), as in TextMeasure.h.
//
// Each paragraph also keeps its start in UTF-16 units, so that a unit offset becomes a
// byte offset (and back) by scanning one paragraph rather than the text before it.

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/TextMeasure.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class GraphicsContext;

class ParagraphLayout {
public:
    ParagraphLayout();
    ~ParagraphLayout();
    ParagraphLayout(const ParagraphLayout&) = delete;
    ParagraphLayout& operator=(const ParagraphLayout&) = delete;

    // What every paragraph's lines depend on; a change lays every paragraph out again
    // (as it is asked about).
    void setStyle(const Font& font, double width, TextAlignment alignment);
    void setText(std::string_view text);
    // The bytes [from, from + removed) of the text before became `inserted` bytes; `text`
    // is the text after. Answers the heights between which the paragraphs it made lie.
    std::pair<double, double> replace(std::string_view text, std::size_t from, std::size_t removed, std::size_t inserted);

    // The height of all lines, in points: exact for the paragraphs shaped, estimated for
    // the others.
    double height() const;
    std::size_t paragraphCount() const;
    std::size_t shapedParagraphCount() const;

    // The text's length in UTF-16 units, and offsets between units and bytes as
    // text::utf8Offset and text::utf16Offset answer them.
    std::size_t unitLength() const { return m_units; }
    std::size_t byteOffsetOfUnit(std::string_view text, std::size_t unit) const;
    std::size_t unitOffsetOfByte(std::string_view text, std::size_t byteOffset) const;
    // The paragraph holding a byte offset (a line feed belongs to the paragraph it ends)
    // and the byte its paragraph starts at.
    std::pair<std::size_t, std::size_t> paragraphOfByte(std::size_t byteOffset) const;

    // As caretRectInText, selectionRectsInText and byteOffsetAtPoint; the selection's
    // rectangles only for the lines between `top` and `bottom`.
    Rect caretRect(std::string_view text, std::size_t byteOffset);
    std::vector<Rect> selectionRects(std::string_view text, std::size_t startByte, std::size_t endByte, double top, double bottom);
    std::size_t byteOffsetAtPoint(std::string_view text, Point point);
    // The line shown that holds the caret at `byteOffset` (where a long paragraph wraps,
    // the caret at the break stands at the start of the next line): its first byte and the
    // byte after it, and whether the paragraph wraps on after it.
    struct ShownLine {
        std::size_t start { 0 };
        std::size_t end { 0 };
        bool wrapsOn { false };
    };
    ShownLine shownLine(std::string_view text, std::size_t byteOffset);
    // Shapes the paragraphs whose lines lie between `top` and `bottom`.
    void shapeBetween(std::string_view text, double top, double bottom);
    // Draws the lines between `top` and `bottom` (layout coordinates), with the layout's
    // origin at `origin` in the context.
    void draw(GraphicsContext& context, std::string_view text, Point origin, double top, double bottom);

private:
    struct Paragraph;
    struct Lines;

    std::size_t paragraphHolding(std::size_t byteOffset) const;
    std::size_t paragraphAt(long long y);
    long long topOf(std::size_t index);
    void shape(std::string_view text, std::size_t index);
    int estimatedHeight(std::size_t length) const;
    void setHeight(std::size_t index, int height);
    Lines linesOf(std::string_view text, std::size_t index);

    Font m_font;
    double m_width { 0 };
    TextAlignment m_alignment { TextAlignment::Left };
    std::vector<Paragraph> m_paragraphs;
    // Each paragraph's top in pango units, known for the first m_topsKnown of them.
    std::vector<long long> m_tops;
    std::size_t m_topsKnown { 0 };
    long long m_total { 0 };
    std::size_t m_units { 0 };
    // Bytes and lines of the paragraphs shaped, for the estimate of the others.
    double m_shapedBytes { 0 };
    double m_shapedLines { 0 };
};

}
