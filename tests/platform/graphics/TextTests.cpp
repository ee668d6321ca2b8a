/*
 * Tests that face names map to packaged fonts with the right family and weight and that family and
 * face lists are complete and sorted. They also cover text measuring: metrics, wrapping, height
 * limits, remembered long texts, truncation and invalid UTF-8. Drawing is checked against
 * measuring, including in flipped contexts and when a text is laid out a paragraph at a time.
 * inkExtent scans a snapshot of a context for the lowest and rightmost pixels with nonzero alpha.
 */
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/FontMapping.h"
#include "platform/graphics/TextMeasure.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Long enough to wrap over several lines at every width used below.
const char* kParagraph = "The quick brown fox jumps over the lazy dog while the writer keeps notes beside three web panes.";

// The lowest row and rightmost column with ink, or -1.
std::pair<int, int> inkExtent(const BitmapContext& context)
{
    // Every pixel is visited, so the cost grows with the context's area; with no ink both results
    // stay -1.
    auto image = context.makeImage();
    int bottom = -1, right = -1;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) {
            if (image->pixelAt(x, y).a > 0) {
                bottom = std::max(bottom, y);
                right = std::max(right, x);
            }
        }
    }
    return { bottom, right };
}

int lowestInkedRow(const BitmapContext& context)
{
    return inkExtent(context).first;
}

}

TEST(FontMapping, MapsTheNamedFacesToPackagedFonts)
{
    // The name asked for, the family Font reports, the packaged family actually drawn with, and
    // the expected weight.
    struct Case {
        const char* name;
        const char* family;
        const char* drawnWith;
        int weight;
    } cases[] = {
        { "Verdana", "Verdana", "DejaVu Sans", 400 },
        { "Verdana-Bold", "Verdana", "DejaVu Sans", 700 },
        { "AmericanTypewriter", "American Typewriter", "DejaVu Serif", 400 },
        { "Helvetica", "Helvetica", "Liberation Sans", 400 },
        { "Arial", "Arial", "Liberation Sans", 400 },
        { "Arial-BoldMT", "Arial", "Liberation Sans", 700 },
        { ".SystemFont", ".System", "Liberation Sans", 400 },
        { ".SystemFont-Bold", ".System", "Liberation Sans", 700 },
        { "DejaVuSerif-Bold", "DejaVu Serif", "DejaVu Serif", 700 },
        { "Liberation Mono", "Liberation Mono", "Liberation Mono", 400 },
    };
    for (const Case& c : cases) {
        // A "-Bold" or "-BoldMT" suffix must give weight 700; plain names give 400.
        ResolvedFace face = resolveFace(c.name);
        EXPECT_TRUE(face.found) << c.name;
        EXPECT_EQ(face.family, c.drawnWith) << c.name;
        EXPECT_EQ(face.weight, c.weight) << c.name;
        EXPECT_EQ(Font(c.name, 12).familyName(), c.family) << c.name;
    }
    EXPECT_EQ(resolveFace("AmericanTypewriter").width, 87);
    // An unknown face gives no Font from named(), while the constructor still builds one that
    // reports itself as not a known face.
    EXPECT_FALSE(Font::named("NoSuchFace-Heavy", 12));
    EXPECT_FALSE(Font(std::string("NoSuchFace-Heavy"), 12).isKnownFace());
    EXPECT_EQ(Font::named("Verdana", 14), Font("Verdana", 14));
}

TEST(FontMapping, ListsMappedAndInstalledFamilies)
{
    auto families = Font::familyNames();
    for (const char* family : { "Verdana", "American Typewriter", "Helvetica", "Arial", "DejaVu Sans", "Liberation Serif" })
        EXPECT_NE(std::find(families.begin(), families.end(), family), families.end()) << family;
    // The mapped ".System" name is kept out of the family list.
    EXPECT_EQ(std::find(families.begin(), families.end(), ".System"), families.end());
    // Order is case-insensitive, compared with strcasecmp.
    EXPECT_TRUE(std::is_sorted(
        families.begin(), families.end(), [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }));
    // Verdana's faces come back in exactly this alphabetical order.
    EXPECT_EQ(Font::fontNames("Verdana"), (std::vector<std::string> { "Verdana", "Verdana-Bold", "Verdana-BoldItalic", "Verdana-Italic" }));
    auto liberation = Font::fontNames("Liberation Sans");
    EXPECT_NE(std::find(liberation.begin(), liberation.end(), "LiberationSans-Bold"), liberation.end());
    EXPECT_TRUE(Font::fontNames("No Such Family").empty());
}

TEST(TextMeasure, MetricsAndFacesDiffer)
{
    Font verdana("Verdana", 14);
    EXPECT_GT(verdana.lineHeight(), 14);
    EXPECT_LT(verdana.lineHeight(), 14 * 1.5);
    // The line height is the full span from descender to ascender.
    EXPECT_NEAR(verdana.ascender() - verdana.descender(), verdana.lineHeight(), 0.01);
    // The mapping takes effect: Verdana's stand-in is wider than Helvetica's, bold wider still.
    double regular = measureText("Hello world", verdana).width;
    EXPECT_GT(regular, measureText("Hello world", Font("Helvetica", 14)).width);
    EXPECT_GT(measureText("Hello world", Font("Verdana-Bold", 14)).width, regular);
    // Doubling the size about doubles the width, within 2 points.
    EXPECT_NEAR(measureText("Hello world", Font("Verdana", 28)).width, 2 * regular, 2);
}

TEST(TextMeasure, WrappingAddsWholeLines)
{
    Font font("Verdana", 16);
    Size line = measureText(kParagraph, font);
    Size wrapped = measureText(kParagraph, font, 200);
    EXPECT_LE(wrapped.width, 200);
    // The line count is the height divided by the line height, rounded to the nearest whole line.
    int lines = static_cast<int>(std::lround(wrapped.height / font.lineHeight()));
    EXPECT_GE(lines, 3);
    // The height is the lines' total rounded up; subtracting 1e-6 stops an exact multiple from
    // rounding up one more.
    EXPECT_NEAR(wrapped.height, std::ceil(lines * font.lineHeight() - 1e-6), 1);
    // A width far beyond the text gives the same size as no width at all.
    EXPECT_EQ(measureText(kParagraph, font, 100000), line);
    // A height limit keeps the whole lines that fit, never less than one.
    Size twoLines = measureText(kParagraph, font, Size { 200, font.lineHeight() * 2.5 });
    // A limit of 2.5 lines keeps 2 whole lines.
    EXPECT_NEAR(twoLines.height, std::ceil(2 * font.lineHeight()), 1);
    Size oneLine = measureText(kParagraph, font, Size { 200, 1 });
    // Even a 1-point limit keeps one line.
    EXPECT_NEAR(oneLine.height, std::ceil(font.lineHeight()), 1);
    // A word longer than the width breaks inside itself instead of overflowing.
    EXPECT_LE(measureText("Supercalifragilisticexpialidocious", font, 60).width, 60);
}

TEST(TextMeasure, LongTextsMeasuredAgainFollowTheirFontWidthAndText)
{
    // Long texts are remembered with their measurements; each change must still count.
    std::string text;
    // Eight newline-separated copies make a long text.
    for (int i = 0; i < 8; ++i)
        text += std::string(kParagraph) + "\n";
    Font small("Verdana", 12);
    Size first = measureText(text, small, 300);
    // Measuring the same text again must give the same size.
    EXPECT_EQ(measureText(text, small, 300), first);
    // The font, width, text and line-break mode each change the result, so each must count when a
    // remembered measurement is reused.
    EXPECT_GT(measureText(text, Font("Verdana", 18), 300).height, first.height);
    EXPECT_GT(measureText(text, small, 150).height, first.height);
    EXPECT_GT(measureText(text + kParagraph, small, 300).height, first.height);
    EXPECT_NE(measureText(text, small, 300, LineBreak::CharacterWrap), measureText(text, small, 300, LineBreak::Clip));
    // After the other measurements, the first is still answered unchanged.
    EXPECT_EQ(measureText(text, small, 300), first);
}

TEST(TextMeasure, TruncationKeepsToTheWidth)
{
    Font font("Verdana-Bold", 16);
    // One line truncated at the tail must keep within 120 points.
    TextLayoutOptions options;
    options.width = 120;
    options.numberOfLines = 1;
    options.lineBreak = LineBreak::TruncateTail;
    auto layout = layoutText(kParagraph, font, options);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_LE(layout.size.width, 120);
    options.numberOfLines = 4;
    // With four lines allowed, the paragraph fills all four.
    EXPECT_EQ(layoutText(kParagraph, font, options).lines.size(), 4u);
}

TEST(TextMeasure, InvalidUTF8IsMeasuredNotDropped)
{
    // The literal is split so that "def" is not read as more hex digits of the \xfe escape.
    std::string broken = "abc\xff\xfe"
                         "def";
    // The two invalid bytes add width instead of disappearing.
    EXPECT_GT(measureText(broken, Font("Verdana", 12)).width, measureText("abcdef", Font("Verdana", 12)).width);
    // An empty text measures zero wide.
    EXPECT_EQ(measureText("", Font("Verdana", 12)).width, 0);
}

// Text drawn in the measured box fills it: the ink stays inside, and the last line and
// the widest line reach near the box's far edges.
TEST(TextMeasure, DrawingAgreesWithMeasuring)
{
    for (const char* face : { "Verdana", "AmericanTypewriter", "Helvetica" }) {
        for (double width : { 150.0, 230.0, 400.0 }) {
            Font font(face, 15);
            Size measured = measureText(kParagraph, font, width);
            // The 420-pixel canvas is wider than the widest box, 400, so ink past the box would
            // show up.
            auto context = BitmapContext::createForImage({ 420, 400 });
            context->setFillColor(Color::black());
            // drawText returns the size it used, which must be exactly the measured size.
            Size drawn = context->drawText(kParagraph, Rect(0, 0, measured.width, 400), font);
            EXPECT_EQ(drawn, measured) << face << " " << width;
            auto [bottom, right] = inkExtent(*context);
            // Descenders may bleed a fraction of a pixel past the line box.
            EXPECT_LE(bottom, measured.height) << face << " " << width;
            // The lowest ink lies below the top of the last line, so the last line really was
            // drawn.
            EXPECT_GT(bottom, measured.height - font.lineHeight()) << face << " " << width << ": the last line is drawn";
            EXPECT_LE(right, measured.width + 1) << face << " " << width;
            // Ink within 15 pixels of the measured width shows that the widest line reaches the
            // box's right edge.
            EXPECT_GT(right, measured.width - 15) << face << " " << width;
        }
    }
}

TEST(TextMeasure, TextReadsUprightInAFlippedContext)
{
    // On a y-up context the first line sits at the top of its rect (maxY), and when the
    // caller flips to y-down it sits at minY: both put ink at the visual top.
    Font font("Verdana", 20);
    auto up = BitmapContext::create(200, 100, { 8, ColorSpace::RGB, AlphaInfo::PremultipliedLast });
    up->drawText("Top", Rect(0, 0, 200, 100), font);
    auto flipped = BitmapContext::create(200, 100, { 8, ColorSpace::RGB, AlphaInfo::PremultipliedLast });
    // Translating by the height and scaling y by -1 turns the second context y-down.
    flipped->translate(0, 100);
    flipped->scale(1, -1);
    flipped->drawText("Top", Rect(0, 0, 200, 100), font);
    for (BitmapContext* context : { up.get(), flipped.get() }) {
        int bottom = lowestInkedRow(*context);
        // In both contexts the lowest ink row falls within the first line near the visual top.
        EXPECT_GT(bottom, 5);
        EXPECT_LT(bottom, 30);
    }
    // Both contexts must hold byte-identical pixels.
    EXPECT_EQ(up->data(), flipped->data());
}

// A long text of several paragraphs is laid out a paragraph at a time (and an edit lays out
// only the paragraph it changed); a limit on its lines lays it out in one piece. Both must
// put every line, caret, selection, hit and glyph in the same place, also after an edit
// that reuses the paragraphs laid out before.
TEST(TextMeasure, ParagraphsLaidOutApartLieAsInOneLayout)
{
    // The leading newline and blank lines give empty paragraphs; the six lines grow from 20 to 80
    // characters, and one paragraph is two copies of the whole sentence.
    std::string text = "\nTitle\n\n";
    for (int i = 0; i < 6; ++i)
        text += std::string(kParagraph).substr(0, 20 + i * 12) + "\n";
    text += std::string(kParagraph) + " " + kParagraph + "\n\n";
    std::string edited = text;
    // Searching from 40 skips the first two "quick"s: the sample lines start at 8 and 29, the
    // third at 62, so "very " goes in at 66, inside the third paragraph.
    edited.insert(text.find("quick", 40), "very ");
    Font font("Verdana", 15);
    for (const std::string* sample : { &text, &edited }) {
        for (auto alignment : { TextAlignment::Left, TextAlignment::Center, TextAlignment::Right, TextAlignment::Justified }) {
            TextLayoutOptions apart;
            apart.width = 260;
            apart.alignment = alignment;
            TextLayoutOptions whole = apart;
            // A line limit makes the text be laid out in one piece for comparison.
            whole.numberOfLines = 100000;
            const auto a = layoutText(*sample, font, apart);
            const auto w = layoutText(*sample, font, whole);
            SCOPED_TRACE(testing::Message() << "alignment " << int(alignment) << (sample == &edited ? ", edited" : ""));
            ASSERT_EQ(a.lines.size(), w.lines.size());
            EXPECT_EQ(a.size, w.size);
            for (std::size_t i = 0; i < a.lines.size(); ++i) {
                EXPECT_EQ(a.lines[i].start, w.lines[i].start) << "line " << i;
                EXPECT_EQ(a.lines[i].length, w.lines[i].length) << "line " << i;
                EXPECT_EQ(a.lines[i].frame, w.lines[i].frame) << "line " << i;
                EXPECT_EQ(a.lines[i].baseline, w.lines[i].baseline) << "line " << i;
            }
            // Carets are compared every 7 bytes, from 0 up to the very end.
            for (std::size_t offset = 0; offset <= sample->size(); offset += 7)
                EXPECT_EQ(caretRectInText(*sample, font, apart, offset), caretRectInText(*sample, font, whole, offset)) << offset;
            // The selection runs from byte 3 to 9 bytes before the end.
            EXPECT_EQ(selectionRectsInText(*sample, font, apart, 3, sample->size() - 9),
                selectionRectsInText(*sample, font, whole, 3, sample->size() - 9));
            // Hit tests run every 9 points down the layout at three x positions.
            for (double y = 2; y < a.size.height; y += 9) {
                for (double x : { 4.0, 77.0, 190.0 })
                    EXPECT_EQ(byteOffsetAtPoint(*sample, font, apart, { x, y }), byteOffsetAtPoint(*sample, font, whole, { x, y }))
                        << x << "," << y;
            }
            // Pixels are compared only for left alignment.
            if (alignment != TextAlignment::Left)
                continue;
            auto drawn = [&](int lines) {
                auto context = BitmapContext::createForImage({ 280, a.size.height + 4 });
                context->setFillColor(Color::black());
                // The same text is drawn with a line count of 0 and with a large one, whose images
                // must match.
                context->drawText(*sample, Rect(0, 0, 260, 0), font, LineBreak::WordWrap, TextAlignment::Left, lines);
                const auto* rows = context->pixelRows();
                // The copy covers rowStride x height bytes, padding included.
                return std::vector<std::uint8_t>(rows, rows + context->rowStride() * std::size_t(context->height()));
            };
            EXPECT_EQ(drawn(0), drawn(100000));
        }
    }
}
