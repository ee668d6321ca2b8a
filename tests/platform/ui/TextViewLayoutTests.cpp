/*
 * Checks that a TextView's kept, paragraph-by-paragraph layout answers exactly as a fresh layout
 * of its whole text would, after edits that split, join, fill or empty paragraphs and after width
 * and font changes. It also checks that a long text shapes only the paragraphs that callers need.
 * The check helper compares the view's caret rectangles at every paragraph boundary with
 * `caretRectInText`, and its content height with `layoutText`. Edits are located by byte but
 * handed to `replaceRange` in UTF-16 units.
 */
#include "platform/foundation/Text.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace platform;

namespace {

// Paragraphs long enough to wrap at the view's width, and one empty.
std::string paragraphs(int count)
{
    // Every third paragraph, starting with paragraph 0, is short; the others are long enough to
    // wrap at the test widths.
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += "Paragraph " + std::to_string(n)
            + (n % 3 == 0 ? " is short" : " runs on over several lines of words until it wraps at the width");
        // An extra line feed after paragraph 4 leaves an empty paragraph, so the text has count +
        // 2 paragraphs counting "the end". For example, 5000 gives 5002.
        text += n == 4 ? "\n\n" : "\n";
    }
    return text + "the end";
}

// The view's kept layout answers as a fresh layout of its whole text does: the caret at
// every paragraph's start and end, and the content height once every paragraph is shaped.
void expectSameAsWholeLayout(const TextView& view, const std::string& step)
{
    const std::string& text = view.text();
    TextLayoutOptions options;
    // The text lays out inside an inset on both sides, so a 300-wide view wraps at 300 - 2 *
    // kTextInset.
    options.width = view.bounds().width() - 2 * TextView::kTextInset;
    std::size_t at = 0;
    while (true) {
        // Each paragraph is checked at its first byte and at its line feed. `find` returns npos
        // for the last paragraph, and `min` clamps that to the text's end. In an empty paragraph
        // both bytes are the same.
        for (std::size_t byte : { at, std::min(text.find('\n', at), text.size()) }) {
            const Rect kept = view.caretRectForByte(byte);
            const Rect fresh = caretRectInText(text, view.font(), options, byte);
            EXPECT_NEAR(kept.minX(), fresh.minX(), 0.01) << step << ", byte " << byte;
            EXPECT_NEAR(kept.minY(), fresh.minY(), 0.01) << step << ", byte " << byte;
        }
        // The scan moves past each line feed. A text ending in a line feed therefore gets one last
        // pass at its very end, for the empty final line.
        at = text.find('\n', at);
        if (at == std::string::npos)
            break;
        ++at;
    }
    // An empty text still counts as one line high.
    const double wholeHeight = text.empty() ? view.font().lineHeight() : layoutText(text, view.font(), options).size.height;
    // When the text ends in a line feed, the view is expected to report one line height more than
    // `layoutText` does.
    const double trailing = !text.empty() && text.back() == '\n' ? view.font().lineHeight() : 0;
    // The inset is counted once at the top and once at the bottom.
    EXPECT_NEAR(view.contentSizeForText().height, wholeHeight + trailing + 2 * TextView::kTextInset, 0.01) << step;
}

// `replaceRange` takes UTF-16 locations and lengths, while the edits below find their places by
// byte.
std::size_t utf16At(const std::string& text, std::size_t byte)
{
    return text::utf16Offset(text, byte);
}

}

// The edits run in order on the view's current text, so each one starts from what the one before
// left.
TEST(TextViewLayout, EditsThatSplitAndJoinParagraphsKeepTheLayoutOfTheWholeText)
{
    auto view = TextView::create(Rect(0, 0, 300, 200));
    view->setText(paragraphs(12));
    expectSameAsWholeLayout(*view, "opened");

    struct Edit {
        const char* name;
        std::size_t (*where)(const std::string&); // byte where the edit starts
        std::size_t removedBytes;
        const char* inserted;
    };
    const Edit edits[] = {
        { "a line feed splits a paragraph", [](const std::string& t) { return t.find("runs on") + 4; }, 0, "\n" },
        { "a removed line feed joins two", [](const std::string& t) { return t.find('\n', t.find("Paragraph 2")); }, 1, "" },
        { "a range over three paragraphs becomes two", [](const std::string& t) { return t.find("Paragraph 6") + 3; }, 0 /* set below */,
            "new\nwords" },
        { "the empty paragraph takes words", [](const std::string& t) { return t.find("\n\n") + 1; }, 0, "filled in" },
        { "line feeds typed at the end", [](const std::string& t) { return t.size(); }, 0, "\n\n" },
        { "everything removed", [](const std::string&) { return std::size_t(0); }, 0 /* all */, "" },
        { "a text typed into the empty view", [](const std::string&) { return std::size_t(0); }, 0, "one\ntwo words\n" },
    };
    for (const Edit& edit : edits) {
        const std::string text = view->text();
        const std::size_t from = edit.where(text);
        std::size_t removed = edit.removedBytes;
        // This edit removes from inside "Paragraph 6" to inside "Paragraph 8", which spans three
        // paragraphs. Its end depends on the current text, so the length is worked out here.
        if (std::string(edit.name).rfind("a range over", 0) == 0)
            removed = text.find("Paragraph 8") + 4 - from;
        // This edit leaves the view empty, which the next edit then types into.
        if (std::string(edit.name) == "everything removed")
            removed = text.size();
        // The range is given as a UTF-16 location and length, so the length is the difference of
        // the two converted offsets.
        ASSERT_TRUE(view->replaceRange({ utf16At(text, from), utf16At(text, from + removed) - utf16At(text, from) }, edit.inserted))
            << edit.name;
        expectSameAsWholeLayout(*view, edit.name);
    }
}

TEST(TextViewLayout, AWidthChangeLaysEveryParagraphOutAgain)
{
    auto view = TextView::create(Rect(0, 0, 400, 200));
    view->setText(paragraphs(10));
    expectSameAsWholeLayout(*view, "wide");
    // Narrowing the frame changes the wrap width, so every paragraph must wrap again. The font
    // change then alters every line height.
    view->setFrame(Rect(0, 0, 180, 200));
    expectSameAsWholeLayout(*view, "narrow");
    view->setFont(view->font().withSize(23));
    expectSameAsWholeLayout(*view, "larger font");
}

TEST(TextViewLayout, OpeningAndTypingInALongTextShapeOnlyWhatIsAskedFor)
{
    auto view = TextView::create(Rect(0, 0, 300, 200));
    view->setText(paragraphs(5000));
    // `layout` is a reference, so the counts read below reflect later changes.
    const ParagraphLayout& layout = view->paragraphLayout();
    EXPECT_EQ(layout.paragraphCount(), 5002u); // one of them empty
    EXPECT_EQ(layout.shapedParagraphCount(), 0u);
    // Until shaped, the height is an estimate of a few lines a paragraph.
    const double opened = view->contentSizeForText().height;
    EXPECT_GT(opened, 5000 * view->font().lineHeight());

    // The typing goes in at the very start of the text. Then only the paragraphs around the caret
    // should be shaped.
    view->setSelectedRange({ 0, 0 });
    for (char key : std::string("typed "))
        ASSERT_TRUE(view->insertText(std::string(1, key)));
    view->scrollRangeToVisible(view->selectedRange());
    EXPECT_LE(layout.shapedParagraphCount(), 3u);
    // A pointer at the top finds the typed words.
    EXPECT_EQ(view->byteOffsetAtTextPoint({ 0, 1 }), 0u);

    // Scrolled to the end, the lines shown are shaped and the height scrolling runs
    // against counts them.
    const std::size_t shaped = layout.shapedParagraphCount();
    // This scrolls to the last screenful, using the content height as it stands before scrolling.
    view->setContentOffset({ 0, view->contentSize().height - view->bounds().height() });
    EXPECT_GT(layout.shapedParagraphCount(), shaped);
    // Once the end is shaped, the scroll extent and the text's content height must agree.
    EXPECT_EQ(view->contentSize().height, view->contentSizeForText().height);
}
