/*
 * Lays text out with pango and answers sizes, line lists, caret and selection rectangles and hit
 * offsets from the result. makeLayout sets up a pango layout on a per-thread context, and addLines
 * copies its lines into a Laidout, adding the x offset for the alignment. layOut puts a whole text
 * in one layout. layOutShared keeps the last four long texts per thread and builds a text of
 * several paragraphs from per-paragraph layouts it remembers. The position queries read the
 * Laidout's pango line pointers, which stay valid because the Laidout also holds the layouts they
 * come from. Font metrics are measured once per name and size for the whole process.
 */
#include "platform/graphics/TextMeasure.h"

#include "platform/graphics/FontMapping.h"
#include "platform/graphics/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pango/pangocairo.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

namespace textengine {

namespace {

// Releases the thread's context with g_object_unref when the thread's pointer is destroyed.
struct ContextDeleter {
    void operator()(PangoContext* context) const { g_object_unref(context); }
};

PangoContext* sharedContext()
{
    // Each thread makes its own context once, on its first call, and keeps it until the thread
    // ends.
    thread_local std::unique_ptr<PangoContext, ContextDeleter> context = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* made = pango_font_map_create_context(map);
        // At 72 units to the inch, a font's absolute size in points equals its size in device
        // units.
        pango_cairo_context_set_resolution(made, 72);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(made, options);
        // The context keeps its own copy of the options, so they can be destroyed right away.
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(made, FALSE);
        return std::unique_ptr<PangoContext, ContextDeleter>(made);
    }();
    return context.get();
}

// The caller owns the returned description and must free it, as makeLayout does. Face widths map
// to stretches in bands: up to 63 is extra condensed, 64–75 condensed, 76–99 semi-condensed,
// exactly 100 normal, and anything above 100 semi-expanded (so 87 gives semi-condensed and 125
// semi-expanded). The weight is passed to pango unchanged.
PangoFontDescription* descriptionFor(const Font& font)
{
    ResolvedFace face = resolveFace(font.name());
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, face.family.c_str());
    pango_font_description_set_weight(description, static_cast<PangoWeight>(face.weight));
    pango_font_description_set_style(description, face.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    PangoStretch stretch = PANGO_STRETCH_NORMAL;
    if (face.width <= 63)
        stretch = PANGO_STRETCH_EXTRA_CONDENSED;
    else if (face.width <= 75)
        stretch = PANGO_STRETCH_CONDENSED;
    else if (face.width < 100)
        stretch = PANGO_STRETCH_SEMI_CONDENSED;
    else if (face.width > 100)
        stretch = PANGO_STRETCH_SEMI_EXPANDED;
    pango_font_description_set_stretch(description, stretch);
    // A point size of zero or less falls back to 12.
    double size = font.pointSize() > 0 ? font.pointSize() : 12;
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    return description;
}

// Pango units to points: PANGO_SCALE units make one point, so 12 × PANGO_SCALE units is 12 points.
double units(int value)
{
    return static_cast<double>(value) / PANGO_SCALE;
}

}

std::shared_ptr<PangoLayout> makeLayout(std::string_view text, const Font& font, const TextLayoutOptions& options)
{
    // The shared pointer owns the new layout and unrefs it when the last holder lets go.
    std::shared_ptr<PangoLayout> made(pango_layout_new(sharedContext()), LayoutDeleter {});
    PangoLayout* layout = made.get();

    // Pango takes valid UTF-8 only; stray bytes become replacement characters.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    // -1 because g_utf8_make_valid answers a NUL-terminated copy.
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);

    PangoFontDescription* description = descriptionFor(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);

    bool truncating = options.lineBreak == LineBreak::TruncateHead || options.lineBreak == LineBreak::TruncateTail
        || options.lineBreak == LineBreak::TruncateMiddle;
    // A single clipped line gets no pango width, so pango never wraps it. addLines caps its width
    // at the option's width instead.
    bool singleClippedLine = options.lineBreak == LineBreak::Clip && options.numberOfLines == 1;
    // The width is floored to whole pango units. With width 0 the layout has no width and breaks
    // only at the text's own line breaks.
    if (options.width > 0 && !singleClippedLine) {
        pango_layout_set_width(layout, static_cast<int>(std::floor(options.width * PANGO_SCALE)));
        // Word-char wrap breaks at words and falls back to characters when one word is wider than
        // the line.
        pango_layout_set_wrap(layout, options.lineBreak == LineBreak::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        if (truncating && options.numberOfLines > 0) {
            pango_layout_set_ellipsize(layout,
                options.lineBreak == LineBreak::TruncateHead         ? PANGO_ELLIPSIZE_START
                    : options.lineBreak == LineBreak::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                     : PANGO_ELLIPSIZE_END);
            // A negative pango height counts lines: numberOfLines 2 gives -2, so pango keeps at
            // most two lines and puts the ellipsis in the second.
            pango_layout_set_height(layout, -options.numberOfLines);
        }
    }
    // Pango always aligns left. addLines adds the offset for the alignment when it reads the
    // lines, which lets one paragraph layout serve every alignment but justified.
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    // Justifying needs a wrap width. Without one, justified text is left as it is.
    pango_layout_set_justify(layout, options.alignment == TextAlignment::Justified && options.width > 0);
    return made;
}

int addLines(const std::shared_ptr<PangoLayout>& layout, std::size_t base, int top, const TextLayoutOptions& options, double alignWidth,
    Laidout& out, double& widest)
{
    // Keeping the layout in `out` keeps alive the pango lines stored in pangoLines below.
    out.layouts.push_back(layout);
    bool singleClippedLine = options.lineBreak == LineBreak::Clip && options.numberOfLines == 1;
    int bottom = top;
    PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
    do {
        const auto index = static_cast<int>(out.result.lines.size());
        // The count covers lines already in `out` from earlier layouts, so the line limit spans
        // every paragraph added.
        if (options.numberOfLines > 0 && index >= options.numberOfLines)
            break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const int lineBottom = top + logical.y + logical.height;
        // Checking index > 0 keeps the first line even when it is taller than the limit. With
        // height 30 and 17-point lines, the second line's bottom of 34 exceeds 30, so one line is
        // kept. The 1e-9 absorbs rounding.
        if (options.height > 0 && index > 0 && units(lineBottom) > options.height + 1e-9)
            break;
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle lineLogical;
        // The iterator's extents give the line's y within the layout; the line's own extents give
        // its width.
        pango_layout_line_get_extents(line, nullptr, &lineLogical);
        double lineWidth = units(lineLogical.width);
        if (singleClippedLine && options.width > 0)
            lineWidth = std::min(lineWidth, options.width);
        TextLine entry;
        // start_index counts from the start of this layout's text, and `base` turns it into an
        // offset into the whole text.
        entry.start = base + static_cast<std::size_t>(line->start_index);
        entry.length = static_cast<std::size_t>(line->length);
        entry.baseline = units(top + pango_layout_iter_get_baseline(iter));
        double offset = 0;
        if (alignWidth > 0 && options.alignment != TextAlignment::Justified) {
            if (options.alignment == TextAlignment::Center)
                offset = (alignWidth - lineWidth) / 2;
            else if (options.alignment == TextAlignment::Right)
                offset = alignWidth - lineWidth;
        }
        entry.frame = Rect(offset, units(top + logical.y), lineWidth, units(logical.height));
        out.result.lines.push_back(entry);
        out.lineOffsets.push_back(offset);
        out.pangoLines.push_back(line);
        out.lineBases.push_back(base);
        widest = std::max(widest, lineWidth);
        bottom = lineBottom;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    // The bottom of the last line kept, or `top` itself when no line was kept.
    return bottom;
}

namespace {

// Ceil with a little tolerance so that 20.0000001 does not become 21.
Size roundedUp(double width, double height)
{
    // For example, 20.3 still rounds up to 21.
    auto roundUp = [](double v) { return std::ceil(v - 1e-6); };
    return { roundUp(width), roundUp(height) };
}

}

// The whole text in one layout, starting at top 0. The size comes from the widest line and the
// last kept line's bottom.
Laidout layOut(std::string_view text, const Font& font, const TextLayoutOptions& options, double alignWidth)
{
    Laidout out;
    double widest = 0;
    const int bottom = addLines(makeLayout(text, font, options), 0, 0, options, alignWidth, out, widest);
    out.result.size = roundedUp(widest, units(bottom));
    return out;
}

namespace {

// One entry of layOutShared's per-thread list, holding its own copy of the text.
struct RememberedLayout {
    std::string text;
    Font font;
    TextLayoutOptions options;
    double alignWidth { 0 };
    std::shared_ptr<const Laidout> laid;
};

// Texts shorter than this cost less to lay out than to compare.
constexpr std::size_t kLayoutsRememberedFrom = 256;
constexpr std::size_t kLayoutsRemembered = 4;

// All five options are compared exactly, the doubles with ==.
bool sameOptions(const TextLayoutOptions& a, const TextLayoutOptions& b)
{
    return a.width == b.width && a.height == b.height && a.numberOfLines == b.numberOfLines && a.lineBreak == b.lineBreak
        && a.alignment == b.alignment;
}

// What a paragraph's pango layout depends on. The alignment other than justified does
// not count: lines are placed under it when they are read.
struct ParagraphKey {
    std::string text;
    Font font;
    double width { 0 };
    LineBreak lineBreak { LineBreak::WordWrap };
    bool justified { false };

    // The cheap fields are compared first and the text last.
    bool operator==(const ParagraphKey& other) const
    {
        return width == other.width && lineBreak == other.lineBreak && justified == other.justified && font == other.font
            && text == other.text;
    }
};

struct ParagraphKeyHash {
    std::size_t operator()(const ParagraphKey& key) const
    {
        // The hash leaves out the line break, the justified flag and the point size. Keys that
        // differ only in those share a hash but still differ under ==.
        return std::hash<std::string_view>()(key.text) ^ (std::hash<double>()(key.width) * 31) ^ std::hash<std::string>()(key.font.name());
    }
};

// The paragraphs laid out lately on this thread, in two generations: when the newer one
// is full it becomes the older, and what was not used meanwhile goes.
class ParagraphLayouts {
public:
    // A hit in the older generation is copied into the newer one so that it survives the next
    // turnover. A miss builds a new layout. Between 2048 and 4096 layouts can be held at a time.
    std::shared_ptr<PangoLayout> layoutFor(std::string_view paragraph, const Font& font, const TextLayoutOptions& options)
    {
        ParagraphKey key { std::string(paragraph), font, options.width, options.lineBreak,
            options.alignment == TextAlignment::Justified && options.width > 0 };
        if (auto found = m_newer.find(key); found != m_newer.end())
            return found->second;
        std::shared_ptr<PangoLayout> layout;
        if (auto found = m_older.find(key); found != m_older.end())
            layout = found->second;
        else
            layout = makeLayout(paragraph, font, options);
        // The turnover happens before the new key goes in, so that key starts the fresh
        // generation.
        if (m_newer.size() >= kParagraphsPerGeneration) {
            m_older = std::move(m_newer);
            // Cleared so that the moved-from map is surely empty.
            m_newer.clear();
        }
        m_newer.emplace(std::move(key), layout);
        return layout;
    }

private:
    static constexpr std::size_t kParagraphsPerGeneration = 2048;
    std::unordered_map<ParagraphKey, std::shared_ptr<PangoLayout>, ParagraphKeyHash> m_newer;
    std::unordered_map<ParagraphKey, std::shared_ptr<PangoLayout>, ParagraphKeyHash> m_older;
};

// Paragraphs laid out apart stack up exactly as in one layout of the whole text when
// nothing limits the lines, and when every paragraph ends in a plain line feed (pango
// also breaks paragraphs at a carriage return and at the paragraph separator).
bool laidOutByParagraph(std::string_view text, const TextLayoutOptions& options)
{
    // At least one line feed is required, so a single paragraph is laid out whole.
    return options.numberOfLines == 0 && options.height == 0 && text.find('\n') != std::string_view::npos
        && text.find('\r') == std::string_view::npos && text.find("\u2029") == std::string_view::npos;
}

// Paragraphs are the runs between line feeds. Each is laid out with its start as `base` and with
// the previous paragraph's bottom as its top. For "ab\ncd" the paragraphs are bytes 0–2 and 3–5,
// and the second one's lines start counting at 3. The line feeds themselves belong to no line, and
// a trailing line feed adds a last, empty paragraph.
Laidout layOutByParagraph(std::string_view text, const Font& font, const TextLayoutOptions& options, double alignWidth)
{
    thread_local ParagraphLayouts paragraphs;
    Laidout out;
    double widest = 0;
    int top = 0;
    std::size_t start = 0;
    while (true) {
        // When no line feed is left, find answers npos and the paragraph runs to the end.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        top = addLines(paragraphs.layoutFor(text.substr(start, end - start), font, options), start, top, options, alignWidth, out, widest);
        if (end == text.size())
            break;
        start = end + 1;
    }
    out.result.size = roundedUp(widest, units(top));
    return out;
}

}

// Texts under 256 bytes are laid out afresh each time. Longer ones are looked up among the last
// four this thread laid out. A hit moves to the back and a miss evicts the front, so the entry
// unused longest goes first. The shared pointer keeps an evicted layout alive for callers still
// holding it.
std::shared_ptr<const Laidout> layOutShared(std::string_view text, const Font& font, const TextLayoutOptions& options, double alignWidth)
{
    if (text.size() < kLayoutsRememberedFrom)
        return std::make_shared<const Laidout>(layOut(text, font, options, alignWidth));
    thread_local std::vector<RememberedLayout> remembered;
    for (auto entry = remembered.begin(); entry != remembered.end(); ++entry) {
        // alignWidth has to match too, because the line offsets are stored with the layout.
        if (entry->alignWidth == alignWidth && sameOptions(entry->options, options) && entry->font == font && entry->text == text) {
            // The most recent last: the oldest goes first.
            std::rotate(entry, entry + 1, remembered.end());
            return remembered.back().laid;
        }
    }
    auto laid = std::make_shared<const Laidout>(
        laidOutByParagraph(text, options) ? layOutByParagraph(text, font, options, alignWidth) : layOut(text, font, options, alignWidth));
    if (remembered.size() == kLayoutsRemembered)
        remembered.erase(remembered.begin());
    remembered.push_back({ std::string(text), font, options, alignWidth, laid });
    return laid;
}

}

namespace {

struct FontMetrics {
    double lineHeight, ascender, descender;
};

FontMetrics measureMetrics(const Font& font)
{
    // The metrics come from the first line of "Ag" with default options: the line height is its
    // frame's height, the ascender is the baseline's distance below the top, and the descender is
    // the baseline minus the bottom, which is negative.
    auto laid = textengine::layOut("Ag", font, {}, 0);
    if (laid.result.lines.empty())
        return { font.pointSize() * 1.2, font.pointSize() * 0.9, -font.pointSize() * 0.3 };
    const TextLine& line = laid.result.lines.front();
    return { line.frame.height(), line.baseline - line.frame.minY(), line.baseline - line.frame.maxY() };
}

// A face's metrics do not change while the program runs; text views ask for them often.
// A thread that asks while another measures the same face waits for that answer.
FontMetrics metricsOf(const Font& font)
{
    static std::mutex lock;
    // Shared by every thread and guarded by `lock`, keyed by font name and point size.
    static std::map<std::pair<std::string, double>, std::shared_future<FontMetrics>> measured;
    std::promise<FontMetrics> promise;
    std::shared_future<FontMetrics> answer;
    {
        std::lock_guard guard(lock);
        // The first caller for a key installs its own future and measures outside the lock. Later
        // callers copy the future and wait on it.
        auto [entry, added] = measured.try_emplace({ font.name(), font.pointSize() });
        if (added)
            entry->second = promise.get_future().share();
        else
            answer = entry->second;
    }
    // The future is valid only when the entry already existed.
    if (answer.valid())
        return answer.get();
    FontMetrics metrics = measureMetrics(font);
    promise.set_value(metrics);
    return metrics;
}

// The last few long texts measured on this thread, with their sizes: a text view measures
// its whole text again whenever its text, font or frame is set, often to the same answer.
struct MeasuredText {
    std::string text;
    Font font;
    double width;
    LineBreak lineBreak;
    Size size;
};

// As for layouts: a text under 256 bytes is measured again each time, and up to four longer ones
// are remembered per thread.
constexpr std::size_t kRememberedFrom = 256;
constexpr std::size_t kRemembered = 4;

std::optional<Size> rememberedSize(
    std::vector<MeasuredText>& remembered, std::string_view text, const Font& font, double width, LineBreak lineBreak)
{
    // A linear search over at most four entries, with the text compared last.
    for (const MeasuredText& entry : remembered) {
        if (entry.width == width && entry.lineBreak == lineBreak && entry.font == font && entry.text == text)
            return entry.size;
    }
    return std::nullopt;
}
}

double Font::lineHeight() const
{
    return metricsOf(*this).lineHeight;
}
double Font::ascender() const
{
    return metricsOf(*this).ascender;
}
double Font::descender() const
{
    return metricsOf(*this).descender;
}

Size measureText(std::string_view text, const Font& font)
{
    // Default options: no wrap width, so the text breaks only at its own line breaks. Nothing is
    // remembered.
    return textengine::layOut(text, font, {}, 0).result.size;
}

Size measureText(std::string_view text, const Font& font, double width, LineBreak lineBreak)
{
    TextLayoutOptions options;
    // A negative width is clamped to 0, which means unbroken lines.
    options.width = std::max(width, 0.0);
    options.lineBreak = lineBreak;
    if (text.size() < kRememberedFrom)
        return textengine::layOut(text, font, options, 0).result.size;
    thread_local std::vector<MeasuredText> remembered;
    // A hit is not moved, so entries leave in the order they were added, whether or not they were
    // used since.
    if (auto size = rememberedSize(remembered, text, font, options.width, lineBreak))
        return *size;
    Size size = textengine::layOut(text, font, options, 0).result.size;
    if (remembered.size() == kRemembered)
        remembered.erase(remembered.begin());
    remembered.push_back({ std::string(text), font, options.width, lineBreak, size });
    return size;
}

// Neither the width nor the height is allowed below 0. Sizes measured under a constraint are never
// remembered.
Size measureText(std::string_view text, const Font& font, Size constraint, LineBreak lineBreak)
{
    TextLayoutOptions options;
    options.width = std::max(constraint.width, 0.0);
    options.height = std::max(constraint.height, 0.0);
    options.lineBreak = lineBreak;
    return textengine::layOut(text, font, options, 0).result.size;
}

TextLayoutResult layoutText(std::string_view text, const Font& font, const TextLayoutOptions& options)
{
    // The alignment works within the wrap width, as in drawing. With width 0 every line keeps
    // offset 0.
    return textengine::layOutShared(text, font, options, options.width)->result;
}
}

namespace platform {

namespace {

// The same conversion as units(), for this namespace.
double pangoUnits(int value)
{
    return static_cast<double>(value) / PANGO_SCALE;
}

// The line that holds the byte offset; the last line for an offset past the end.
std::size_t lineHolding(const TextLayoutResult& result, std::size_t byteOffset)
{
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        const TextLine& line = result.lines[i];
        if (byteOffset < line.start + line.length || i + 1 == result.lines.size())
            return i;
        // A line break belongs to the line it ends; the next line starts after it.
        if (byteOffset == line.start + line.length && (i + 1 == result.lines.size() || result.lines[i + 1].start > byteOffset))
            return i;
    }
    // Reached only when there are no lines.
    return 0;
}

}

namespace textengine {

Rect caretRectIn(const Laidout& laid, std::string_view text, const Font& font, std::size_t byteOffset)
{
    byteOffset = std::min(byteOffset, text.size());
    if (laid.result.lines.empty())
        return Rect(0, 0, 1, font.pointSize() * 1.2);
    const std::size_t index = lineHolding(laid.result, byteOffset);
    const TextLine& line = laid.result.lines[index];
    int x = 0;
    // The offset is capped at the line's end and made relative to its layout's text. With trailing
    // FALSE, pango answers the leading edge of the character there.
    pango_layout_line_index_to_x(
        laid.pangoLines[index], static_cast<int>(std::min(byteOffset, line.start + line.length) - laid.lineBases[index]), FALSE, &x);
    return Rect(laid.lineOffsets[index] + pangoUnits(x), line.frame.minY(), 1, line.frame.height());
}

// Appends one rectangle per line the range [startByte, endByte) touches, spanning from the
// leftmost to the rightmost x range pango reports for the part of the line in the range.
void addSelectionRects(const Laidout& laid, const Font& font, std::size_t startByte, std::size_t endByte, std::vector<Rect>& rects)
{
    if (endByte <= startByte)
        return;
    for (std::size_t i = 0; i < laid.result.lines.size(); ++i) {
        const TextLine& line = laid.result.lines[i];
        const std::size_t from = std::max(startByte, line.start);
        const std::size_t to = std::min(endByte, line.start + line.length);
        // A selection that runs on past the line's end shows a sliver for the line break.
        const bool runsOn = endByte > line.start + line.length && startByte <= line.start + line.length;
        if (from >= to && !runsOn)
            continue;
        PangoLayoutLine* pangoLine = laid.pangoLines[i];
        const auto base = laid.lineBases[i];
        double left = 0, right = 0;
        bool any = false;
        if (from < to) {
            int* ranges = nullptr;
            int count = 0;
            // Pango's byte indices here count from the start of the line's layout text. It answers
            // pairs of x values, which are unioned below and then freed.
            pango_layout_line_get_x_ranges(pangoLine, static_cast<int>(from - base), static_cast<int>(to - base), &ranges, &count);
            for (int r = 0; r < count; ++r) {
                double x1 = pangoUnits(ranges[2 * r]), x2 = pangoUnits(ranges[2 * r + 1]);
                left = any ? std::min(left, x1) : x1;
                right = any ? std::max(right, x2) : x2;
                any = true;
            }
            g_free(ranges);
        }
        // With no range, the rectangle starts as a point at the edge of `from`.
        if (!any) {
            int x = 0;
            pango_layout_line_index_to_x(pangoLine, static_cast<int>(std::min(from, line.start + line.length) - base), FALSE, &x);
            left = right = pangoUnits(x);
        }
        if (runsOn)
            right += font.pointSize() / 3;
        // Rectangles are at least 1 wide.
        rects.emplace_back(laid.lineOffsets[i] + left, line.frame.minY(), std::max(1.0, right - left), line.frame.height());
    }
}

std::size_t byteOffsetIn(const Laidout& laid, std::string_view text, Point point)
{
    if (laid.result.lines.empty())
        return 0;
    // The first line whose bottom lies below the point. A point above every line hits the first
    // line, and a point below all of them hits the last.
    std::size_t index = laid.result.lines.size() - 1;
    for (std::size_t i = 0; i < laid.result.lines.size(); ++i) {
        if (point.y < laid.result.lines[i].frame.maxY()) {
            index = i;
            break;
        }
    }
    const TextLine& line = laid.result.lines[index];
    int byte = 0, trailing = 0;
    pango_layout_line_x_to_index(
        laid.pangoLines[index], static_cast<int>(std::lround((point.x - laid.lineOffsets[index]) * PANGO_SCALE)), &byte, &trailing);
    std::size_t offset = laid.lineBases[index] + static_cast<std::size_t>(std::max(byte, 0));
    // Past the middle of a character: the boundary after it.
    for (; trailing > 0 && offset < text.size(); --trailing) {
        const auto lead = static_cast<unsigned char>(text[offset]);
        // Steps over one UTF-8 character per trailing count, reading its length from the lead
        // byte: under 0x80 is one byte, 0xC0 and up two, 0xE0 and up three, 0xF0 and up four, and
        // a stray continuation byte one. An "é" clicked past its middle moves 2 bytes.
        offset += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    // A line that ends in a break keeps the caret before it.
    const std::size_t lineEnd = line.start + line.length;
    if (offset > lineEnd)
        offset = lineEnd;
    if (offset == lineEnd && offset > line.start && offset <= text.size() && text[offset - 1] == '\n')
        --offset;
    return std::min(offset, text.size());
}

}

Rect caretRectInText(std::string_view text, const Font& font, const TextLayoutOptions& options, std::size_t byteOffset)
{
    // All three queries go through layOutShared with the alignment width drawing uses, so carets
    // and hits line up with the drawn lines and share the remembered layout.
    return textengine::caretRectIn(*textengine::layOutShared(text, font, options, options.width), text, font, byteOffset);
}

std::vector<Rect> selectionRectsInText(
    std::string_view text, const Font& font, const TextLayoutOptions& options, std::size_t startByte, std::size_t endByte)
{
    std::vector<Rect> rects;
    // An empty or reversed range needs no layout at all.
    if (endByte <= startByte)
        return rects;
    textengine::addSelectionRects(*textengine::layOutShared(text, font, options, options.width), font, startByte, endByte, rects);
    return rects;
}

std::size_t byteOffsetAtPoint(std::string_view text, const Font& font, const TextLayoutOptions& options, Point point)
{
    return textengine::byteOffsetIn(*textengine::layOutShared(text, font, options, options.width), text, point);
}

}
