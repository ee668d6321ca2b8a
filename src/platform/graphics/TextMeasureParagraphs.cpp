/*
 * Keeps a long text's layout as paragraphs split at line feeds. For each paragraph it records the
 * starting byte, the UTF-16 units before it, a height in pango units that stays an estimate until
 * the paragraph is shaped, and its pango layout once made. Paragraph tops are running sums of the
 * heights, computed lazily: m_tops is valid below m_topsKnown, and every height change lowers that
 * bound. Paragraphs are shaped only when a caret, a selection, a hit, shapeBetween or draw needs
 * them, and each shaping refines the bytes-per-line figure behind the estimates. The text is not
 * stored, so each call must pass the text as last given to setText or replace.
 */
#include "platform/graphics/TextMeasureParagraphs.h"

#include "platform/foundation/Text.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextEngine.h"

#include <algorithm>
#include <cmath>

namespace platform {

struct ParagraphLayout::Paragraph {
    std::size_t start { 0 };
    std::size_t length { 0 }; // without its line feed
    std::size_t units { 0 }; // UTF-16 units before it
    int height { 0 }; // pango units; an estimate until it is shaped
    // Null until the paragraph is shaped. A style change drops it.
    std::shared_ptr<PangoLayout> layout;
};

struct ParagraphLayout::Lines {
    textengine::Laidout laid;
};

namespace {

// A double, so that dividing by it never truncates.
constexpr double kPangoScale = PANGO_SCALE;

// The paragraphs of `text` from byte `from` to `to` (which end at a line feed or at the end).
template<typename Add>
void splitParagraphs(std::string_view text, std::size_t from, std::size_t to, Add add)
{
    // At least one call is always made: empty text gives one empty paragraph at 0, and a line feed
    // at the end gives a last, empty paragraph. For "ab\ncd" from 0 to 5, the calls are (0,2) and
    // (3,2).
    std::size_t start = from;
    while (true) {
        const std::size_t end = std::min(text.find('\n', start), to);
        add(start, end - start);
        if (end >= to)
            break;
        start = end + 1;
    }
}

// Adds a paragraph's lines to `out` with their tops `top` pango units down. The lines are
// laid at 0 and moved in points: a long text's height overflows pango's int units.
void addParagraphLines(const std::shared_ptr<PangoLayout>& layout, std::size_t base, long long top, const TextLayoutOptions& options,
    textengine::Laidout& out, double& widest)
{
    // Each paragraph is laid out at top 0 and aligned within the wrap width, then its frames and
    // baselines are moved down in points.
    const std::size_t from = out.result.lines.size();
    textengine::addLines(layout, base, 0, options, options.width, out, widest);
    const double down = double(top) / kPangoScale;
    for (std::size_t i = from; i < out.result.lines.size(); ++i) {
        TextLine& line = out.result.lines[i];
        line.frame = line.frame.offsetBy(0, down);
        line.baseline += down;
    }
}

}

ParagraphLayout::ParagraphLayout() : m_font(Font::systemFont(17))
{
    // Because splitParagraphs always adds one, there is at least one paragraph from here on, and
    // replace keeps it so; paragraphAt relies on this.
    setText({});
}

ParagraphLayout::~ParagraphLayout() = default;

void ParagraphLayout::setStyle(const Font& font, double width, TextAlignment alignment)
{
    if (font == m_font && width == m_width && alignment == m_alignment)
        return;
    // Left to Center only moves lines, which addLines does on read. Left to Justified, or a new
    // font or width, needs new layouts.
    const bool linesChange
        = !(font == m_font) || width != m_width || (alignment == TextAlignment::Justified) != (m_alignment == TextAlignment::Justified);
    m_font = font;
    m_width = width;
    m_alignment = alignment;
    if (!linesChange)
        return; // lines are placed under the alignment when they are read
    // The shaped statistics are reset too, so the new estimates fall back to the font-size rule.
    m_shapedBytes = m_shapedLines = 0;
    for (std::size_t i = 0; i < m_paragraphs.size(); ++i) {
        m_paragraphs[i].layout.reset();
        setHeight(i, estimatedHeight(m_paragraphs[i].length));
    }
}

void ParagraphLayout::setText(std::string_view text)
{
    m_paragraphs.clear();
    std::size_t units = 0;
    splitParagraphs(text, 0, text.size(), [&](std::size_t start, std::size_t length) {
        m_paragraphs.push_back({ start, length, units, 0, {} });
        // Each paragraph counts its line feed as one unit. For "ab\ncd" the paragraphs start at
        // units 0 and 3, the count ends at 6, and m_units is 5 after removing the last paragraph's
        // feed, which does not exist.
        units += text::utf16Length(text.substr(start, length)) + 1;
    });
    m_units = units - 1;
    m_tops.assign(m_paragraphs.size(), 0);
    // Only the first top (0) is known. The others are summed on demand.
    m_topsKnown = 1;
    m_total = 0;
    for (Paragraph& paragraph : m_paragraphs) {
        paragraph.height = estimatedHeight(paragraph.length);
        m_total += paragraph.height;
    }
}

// `text` must already hold the edit, while the paragraphs still describe the old text. `from`,
// `removed` and `inserted` are byte counts. Deleting the line feed of "ab\ncd" (from 2, removed 1)
// touches paragraphs 0 and 1. Bytes 0 to 4 of the new text "abcd" then make one paragraph. The
// answer is the span, in points, that the new paragraphs take.
std::pair<double, double> ParagraphLayout::replace(std::string_view text, std::size_t from, std::size_t removed, std::size_t inserted)
{
    // The paragraphs the old bytes touched give way to those the new bytes make, from the
    // start of the first to the end of the last (a removed line feed joins two).
    const std::size_t first = paragraphHolding(from);
    const std::size_t last = paragraphHolding(from + removed);
    const std::size_t start = m_paragraphs[first].start;
    const std::size_t oldEnd = m_paragraphs[last].start + m_paragraphs[last].length;
    const std::ptrdiff_t shift = std::ptrdiff_t(inserted) - std::ptrdiff_t(removed);
    const auto newEnd = std::size_t(std::ptrdiff_t(oldEnd) + shift);

    std::vector<Paragraph> made;
    std::size_t units = m_paragraphs[first].units;
    splitParagraphs(text, start, newEnd, [&](std::size_t at, std::size_t length) {
        made.push_back({ at, length, units, estimatedHeight(length), {} });
        units += text::utf16Length(text.substr(at, length)) + 1;
    });
    // Units after the last paragraph made, each paragraph counted with its line feed.
    const std::ptrdiff_t unitShift
        = last + 1 < m_paragraphs.size() ? std::ptrdiff_t(units) - std::ptrdiff_t(m_paragraphs[last + 1].units) : 0;
    if (last + 1 == m_paragraphs.size())
        m_units = units - 1;
    else
        m_units = std::size_t(std::ptrdiff_t(m_units) + unitShift);
    for (std::size_t i = first; i <= last; ++i)
        m_total -= m_paragraphs[i].height;
    for (const Paragraph& paragraph : made)
        m_total += paragraph.height;
    const auto firstAt = m_paragraphs.begin() + std::ptrdiff_t(first);
    m_paragraphs.erase(firstAt, firstAt + std::ptrdiff_t(last - first + 1));
    m_paragraphs.insert(m_paragraphs.begin() + std::ptrdiff_t(first), made.begin(), made.end());
    for (std::size_t i = first + made.size(); i < m_paragraphs.size(); ++i) {
        m_paragraphs[i].start = std::size_t(std::ptrdiff_t(m_paragraphs[i].start) + shift);
        m_paragraphs[i].units = std::size_t(std::ptrdiff_t(m_paragraphs[i].units) + unitShift);
    }
    m_tops.resize(m_paragraphs.size());
    // Heights before `first` are unchanged, so m_tops[first] stays valid.
    m_topsKnown = std::min(m_topsKnown, first + 1);
    // What the edit touched is shaped again at once: it is where the caret stands.
    for (std::size_t i = first; i < first + made.size(); ++i)
        shape(text, i);
    const std::size_t after = first + made.size();
    // The span's bottom is the next paragraph's top, or the total height when the edit reached the
    // end.
    return { double(topOf(first)) / kPangoScale, double(after < m_paragraphs.size() ? topOf(after) : m_total) / kPangoScale };
}

double ParagraphLayout::height() const
{
    // Includes the estimates of paragraphs not yet shaped.
    return double(m_total) / kPangoScale;
}

std::size_t ParagraphLayout::paragraphCount() const
{
    return m_paragraphs.size();
}

std::size_t ParagraphLayout::shapedParagraphCount() const
{
    return std::size_t(std::count_if(m_paragraphs.begin(), m_paragraphs.end(), [](const Paragraph& p) { return p.layout != nullptr; }));
}

std::size_t ParagraphLayout::paragraphHolding(std::size_t byteOffset) const
{
    // The last paragraph that starts at or before the offset: a line feed belongs to the
    // paragraph it ends.
    auto after = std::upper_bound(
        m_paragraphs.begin(), m_paragraphs.end(), byteOffset, [](std::size_t offset, const Paragraph& p) { return offset < p.start; });
    // In "ab\ncd", byte 2 (the line feed) gives paragraph 0 and byte 3 gives paragraph 1.
    return after == m_paragraphs.begin() ? 0 : std::size_t(after - m_paragraphs.begin()) - 1;
}

std::pair<std::size_t, std::size_t> ParagraphLayout::paragraphOfByte(std::size_t byteOffset) const
{
    if (m_paragraphs.empty())
        return { 0, 0 };
    const std::size_t index = paragraphHolding(byteOffset);
    return { index, m_paragraphs[index].start };
}

std::size_t ParagraphLayout::byteOffsetOfUnit(std::string_view text, std::size_t unit) const
{
    auto after = std::upper_bound(
        m_paragraphs.begin(), m_paragraphs.end(), unit, [](std::size_t offset, const Paragraph& p) { return offset < p.units; });
    // In "ab\ncd", unit 4 falls in paragraph 1 (units 3), one unit in, which is byte 4.
    const Paragraph& paragraph = *(after == m_paragraphs.begin() ? after : after - 1);
    // An offset past the paragraph's characters stands at its line feed, or at the end.
    const std::size_t local = text::utf8Offset(text.substr(paragraph.start, paragraph.length), unit - paragraph.units);
    return paragraph.start + local;
}

std::size_t ParagraphLayout::unitOffsetOfByte(std::string_view text, std::size_t byteOffset) const
{
    // At or past the end, the answer is the text's full count of units.
    if (byteOffset >= text.size())
        return m_units;
    const Paragraph& paragraph = m_paragraphs[paragraphHolding(byteOffset)];
    return paragraph.units + text::utf16Offset(text.substr(paragraph.start, paragraph.length), byteOffset - paragraph.start);
}

long long ParagraphLayout::topOf(std::size_t index)
{
    // Extends the running sums from the last known top up to `index`, which must be less than the
    // number of paragraphs. After an edit, only tops from the first changed paragraph are summed
    // again.
    for (; m_topsKnown <= index; ++m_topsKnown)
        m_tops[m_topsKnown] = m_tops[m_topsKnown - 1] + m_paragraphs[m_topsKnown - 1].height;
    return m_tops[index];
}

std::size_t ParagraphLayout::paragraphAt(long long y)
{
    // Brings every top up to date, which is a full pass after any height change, and then finds
    // the last paragraph whose top is at or above y. A y above the text gives 0.
    topOf(m_paragraphs.size() - 1);
    auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return after == m_tops.begin() ? 0 : std::size_t(after - m_tops.begin()) - 1;
}

// In pango units. With no wrap width, or an empty paragraph, the estimate is one line. With width
// 300 at 12 points and nothing shaped yet, a line holds 50 bytes, so a 120-byte paragraph is
// estimated at 3 lines.
int ParagraphLayout::estimatedHeight(std::size_t length) const
{
    const double lineHeight = m_font.lineHeight() * kPangoScale;
    if (m_width <= 0 || length == 0)
        return int(std::lround(lineHeight));
    // Bytes a line holds: as the paragraphs shaped so far wrapped, or half the font's size
    // a byte before any was.
    const double perLine = m_shapedLines > 0 ? m_shapedBytes / m_shapedLines : m_width / (m_font.pointSize() * 0.5);
    const double lines = std::max(1.0, std::ceil(double(length) / std::max(perLine, 1.0)));
    return int(std::lround(lines * lineHeight));
}

void ParagraphLayout::setHeight(std::size_t index, int height)
{
    // Keeps the total in step and marks the tops after this paragraph unknown. Its own top stays
    // valid.
    m_total += height - m_paragraphs[index].height;
    m_paragraphs[index].height = height;
    m_topsKnown = std::min(m_topsKnown, index + 1);
}

void ParagraphLayout::shape(std::string_view text, std::size_t index)
{
    Paragraph& paragraph = m_paragraphs[index];
    if (paragraph.layout)
        return;
    std::string_view own = text.substr(paragraph.start, paragraph.length);
    // A line feed after a carriage return ends the same paragraph.
    if (!own.empty() && own.back() == '\r')
        own.remove_suffix(1);
    // Only the width and alignment are set, so no line or height limit applies.
    TextLayoutOptions options;
    options.width = m_width;
    options.alignment = m_alignment;
    paragraph.layout = textengine::makeLayout(own, m_font, options);
    int width = 0, height = 0;
    pango_layout_get_size(paragraph.layout.get(), &width, &height);
    // Only wrapped, non-empty paragraphs count toward the bytes-per-line figure.
    if (m_width > 0 && paragraph.length > 0) {
        m_shapedBytes += double(paragraph.length);
        m_shapedLines += pango_layout_get_line_count(paragraph.layout.get());
    }
    // The layout's logical height becomes the paragraph's height in place of the estimate.
    setHeight(index, height);
}

// The lines' y comes from topOf, which may still sum estimated heights of earlier paragraphs.
// Those lines move once the earlier paragraphs are shaped.
ParagraphLayout::Lines ParagraphLayout::linesOf(std::string_view text, std::size_t index)
{
    shape(text, index);
    Lines lines;
    TextLayoutOptions options;
    options.width = m_width;
    options.alignment = m_alignment;
    double widest = 0;
    const Paragraph& paragraph = m_paragraphs[index];
    addParagraphLines(paragraph.layout, paragraph.start, topOf(index), options, lines.laid, widest);
    return lines;
}

Rect ParagraphLayout::caretRect(std::string_view text, std::size_t byteOffset)
{
    byteOffset = std::min(byteOffset, text.size());
    return textengine::caretRectIn(linesOf(text, paragraphHolding(byteOffset)).laid, text, m_font, byteOffset);
}

std::vector<Rect> ParagraphLayout::selectionRects(
    std::string_view text, std::size_t startByte, std::size_t endByte, double top, double bottom)
{
    std::vector<Rect> rects;
    if (endByte <= startByte)
        return rects;
    // The paragraphs both selected and shown.
    std::size_t index = std::max(paragraphHolding(startByte), paragraphAt(std::llround(top * kPangoScale)));
    const std::size_t last = paragraphHolding(endByte);
    for (; index <= last && index < m_paragraphs.size(); ++index) {
        // Shaping changes only this paragraph's height, so its top, read next, is unaffected.
        shape(text, index);
        if (double(topOf(index)) / kPangoScale > bottom)
            break;
        textengine::addSelectionRects(linesOf(text, index).laid, m_font, startByte, endByte, rects);
    }
    return rects;
}

std::size_t ParagraphLayout::byteOffsetAtPoint(std::string_view text, Point point)
{
    long long y = std::llround(point.y * kPangoScale);
    std::size_t index = paragraphAt(y);
    shape(text, index);
    // Shaping may have moved the paragraph's end above the point: the next one holds it.
    while (index + 1 < m_paragraphs.size() && topOf(index + 1) <= y) {
        ++index;
        shape(text, index);
    }
    return std::min(textengine::byteOffsetIn(linesOf(text, index).laid, text, point), text.size());
}

ParagraphLayout::ShownLine ParagraphLayout::shownLine(std::string_view text, std::size_t byteOffset)
{
    byteOffset = std::min(byteOffset, text.size());
    // Returns the byte range of the visual line holding the offset, and whether another wrapped
    // line of the same paragraph follows. With wrapped lines [0,5) and [5,9), offset 5 is on the
    // second line.
    const std::vector<TextLine> lines = linesOf(text, paragraphHolding(byteOffset)).laid.result.lines;
    if (lines.empty())
        return { byteOffset, byteOffset, false };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t end = lines[i].start + lines[i].length;
        const bool last = i + 1 == lines.size();
        // A caret at a wrapped line's break stands on the next line.
        if (byteOffset < end || last || (byteOffset == end && lines[i + 1].start > byteOffset))
            return { lines[i].start, end, !last };
    }
    return { byteOffset, byteOffset, false };
}

void ParagraphLayout::shapeBetween(std::string_view text, double top, double bottom)
{
    const long long limit = std::llround(bottom * kPangoScale);
    // Each shaping can move the later tops, and the loop reads them afresh, so it stops where the
    // shaped heights, not the estimates, pass `bottom`.
    for (std::size_t index = paragraphAt(std::llround(top * kPangoScale)); index < m_paragraphs.size() && topOf(index) <= limit; ++index)
        shape(text, index);
}

void ParagraphLayout::draw(GraphicsContext& context, std::string_view text, Point origin, double top, double bottom)
{
    textengine::Laidout shown;
    TextLayoutOptions options;
    options.width = m_width;
    options.alignment = m_alignment;
    double widest = 0;
    const long long limit = std::llround(bottom * kPangoScale);
    // Gathers the lines of every paragraph shown between `top` and `bottom` into one Laidout for
    // drawTextLines. Each paragraph is shaped before its top is read.
    for (std::size_t index = paragraphAt(std::llround(top * kPangoScale)); index < m_paragraphs.size(); ++index) {
        shape(text, index);
        const long long at = topOf(index);
        if (at > limit)
            break;
        const Paragraph& paragraph = m_paragraphs[index];
        addParagraphLines(paragraph.layout, paragraph.start, at, options, shown, widest);
    }
    // The size's height is the whole text's height, not only the part shown.
    shown.result.size = Size { widest, height() };
    context.drawTextLines(shown, origin);
}

}
