// The caret keys of a text view as a person presses them in a GTK text editor: a table of
// texts with the selection marked before and after the keys.

#include "platform/foundation/Text.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

using Move = TextView::CaretMove;

// A text with its selection marked: '^' at the fixed end (the anchor), '|' at the caret
// (the head). The marks are not part of the text.
struct Marked {
    std::string text;
    std::size_t anchor { 0 };
    std::size_t head { 0 };
};

Marked unmark(const std::string& marked)
{
    Marked result;
    bool anchored = false;
    for (char ch : marked) {
        if (ch == '|') {
            result.head = text::utf16Length(result.text);
            if (!anchored)
                result.anchor = result.head;
        } else if (ch == '^') {
            result.anchor = text::utf16Length(result.text);
            anchored = true;
        } else {
            result.text += ch;
        }
    }
    return result;
}

std::string mark(const TextView& view)
{
    const std::string& text = view.text();
    const TextRange selection = view.selectedRange();
    const std::size_t head = view.selectionHead();
    const std::size_t anchor = head == selection.location ? selection.end() : selection.location;
    std::string out;
    const std::u16string units = text::toUTF16(text);
    for (std::size_t unit = 0; unit <= units.size(); ++unit) {
        if (unit == anchor && selection.length)
            out += '^';
        if (unit == head)
            out += '|';
        if (unit < units.size()) {
            const bool pair = units[unit] >= 0xD800 && units[unit] <= 0xDBFF && unit + 1 < units.size();
            out += text::fromUTF16(units.substr(unit, pair ? 2 : 1));
            unit += pair ? 1 : 0;
        }
    }
    return out;
}

// One key as the keyboard gives it: "Home", "S-End" (with Shift), "C-Right" (with Control),
// "CS-Left", "C-BackSpace", "C-Delete", or "type:" and the text typed.
void press(TextView& view, const std::string& key)
{
    if (key.rfind("type:", 0) == 0) {
        view.insertText(key.substr(5));
        return;
    }
    const std::size_t dash = key.find('-');
    const std::string modifiers = dash == std::string::npos ? "" : key.substr(0, dash);
    const std::string name = dash == std::string::npos ? key : key.substr(dash + 1);
    const bool control = modifiers.find('C') != std::string::npos;
    const auto change = modifiers.find('S') != std::string::npos ? TextView::SelectionChange::Extend : TextView::SelectionChange::Collapse;
    if (name == "BackSpace") {
        ASSERT_TRUE(control);
        view.deleteWord(Move::WordBackward);
    } else if (name == "Delete") {
        ASSERT_TRUE(control);
        view.deleteWord(Move::WordForward);
    } else if (name == "Left") {
        view.moveCaret(control ? Move::WordBackward : Move::CharacterBackward, change);
    } else if (name == "Right") {
        view.moveCaret(control ? Move::WordForward : Move::CharacterForward, change);
    } else if (name == "Up") {
        view.moveCaret(Move::LineUp, change);
    } else if (name == "Down") {
        view.moveCaret(Move::LineDown, change);
    } else if (name == "Home") {
        view.moveCaret(control ? Move::DocumentStart : Move::LineStart, change);
    } else if (name == "End") {
        view.moveCaret(control ? Move::DocumentEnd : Move::LineEnd, change);
    } else {
        FAIL() << "no key " << key;
    }
}

struct Case {
    const char* name;
    const char* before;
    // The text's first line is laid out just wide enough for this, so the paragraph
    // wraps right after it; empty: wide enough for every line.
    const char* firstLine;
    std::vector<std::string> keys;
    const char* after;
};

}

TEST(TextViewCaret, KeysMoveAndSelectAsInATextEditor)
{
    const Case cases[] = {
        // Home and End: the ends of the line shown, wrapped or not.
        { "End on a wrapped line stops before the break", "The |quick fox", "The quick ", { "End" }, "The quick| fox" },
        { "Home on a wrapped line's second part", "The quick f|ox", "The quick ", { "Home" }, "The quick |fox" },
        { "End on the last part ends the paragraph", "The quick f|ox\nnext", "The quick ", { "End" }, "The quick fox|\nnext" },
        { "End twice stays", "a|b\ncd", "", { "End", "End" }, "ab|\ncd" },
        { "Home on an empty line", "ab\n|\ncd", "", { "Home", "End" }, "ab\n|\ncd" },
        { "Shift+Home selects back to the line's start", "ab\ncd|e", "", { "S-Home" }, "ab\n|cd^e" },
        // Ctrl+Home and Ctrl+End: the text's ends, and the selection goes.
        { "Ctrl+End after select all leaves a caret at the end", "^one\ntwo|", "", { "C-End" }, "one\ntwo|" },
        { "Ctrl+End then a letter adds it at the end only", "^one\ntwo|", "", { "C-End", "type:X" }, "one\ntwoX|" },
        { "Ctrl+Home", "one\nt|wo", "", { "C-Home" }, "|one\ntwo" },
        { "Ctrl+Shift+Home selects to the start", "one\nt|wo", "", { "CS-Home" }, "|one\nt^wo" },
        // Ctrl+Left and Ctrl+Right: by words, over punctuation, spaces and line breaks.
        { "Ctrl+Right ends the word the caret is in", "on|e two", "", { "C-Right" }, "one| two" },
        { "Ctrl+Right passes punctuation to the next word's end", "one|, two", "", { "C-Right" }, "one, two|" },
        { "Ctrl+Right over a line break and an empty line", "one|\n\ntwo three", "", { "C-Right" }, "one\n\ntwo| three" },
        { "Ctrl+Right at the last word's end goes to the end", "one two|  ", "", { "C-Right" }, "one two  |" },
        { "Ctrl+Left starts the word the caret is in", "one tw|o", "", { "C-Left" }, "one |two" },
        { "Ctrl+Left back over empty lines", "one\n\n|two", "", { "C-Left" }, "|one\n\ntwo" },
        { "Ctrl+Left keeps an apostrophe in its word", "it's a |day", "", { "C-Left", "C-Left" }, "|it's a day" },
        { "Ctrl+Shift+Right selects words", "|one two three", "", { "CS-Right", "CS-Right" }, "^one two| three" },
        { "Ctrl+Right over accented words", "|caf\xC3\xA9 na\xC3\xAFve", "", { "C-Right", "C-Right" }, "caf\xC3\xA9 na\xC3\xAFve|" },
        { "Ctrl+Right passes an emoji between words", "one| \xF0\x9F\x98\x80 two", "", { "C-Right" }, "one \xF0\x9F\x98\x80 two|" },
        // Left and Right: by characters as a person sees them; a selection collapses.
        { "Right over an emoji takes both of its units",
            "a|\xF0\x9F\x98\x80"
            "b",
            "", { "Right" }, "a\xF0\x9F\x98\x80|b" },
        { "Left over an emoji with its skin tone", "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD|b", "", { "Left" },
            "a|\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
            "b" },
        { "Right over a letter with a combining accent", "|e\xCC\x81x", "", { "Right" }, "e\xCC\x81|x" },
        { "Right over a two-byte letter", "|\xC3\xA9x", "", { "Right" }, "\xC3\xA9|x" },
        { "Right over a line break", "ab|\ncd", "", { "Right" }, "ab\n|cd" },
        { "Left at the start stays", "|ab", "", { "Left" }, "|ab" },
        { "Left collapses a selection to its start", "a^bc|d", "", { "Left" }, "a|bcd" },
        { "Right collapses a selection to its end", "a|bc^d", "", { "Right" }, "abc|d" },
        { "Shift+Right then Shift+Left shrinks the selection", "|abcd", "", { "S-Right", "S-Right", "S-Right", "S-Left" }, "^ab|cd" },
        { "Shift+Left past the anchor turns the selection", "ab|cd", "", { "S-Right", "S-Left", "S-Left" }, "a|b^cd" },
        // Up and Down: the line shown above or below, at the caret's column.
        { "Down keeps the column through a short line", "abcd|ef\nab\nabcdef", "", { "Down", "Down" }, "abcdef\nab\nabcd|ef" },
        { "Up keeps the column through an empty line", "abcdef\n\nabc|def", "", { "Up", "Up" }, "abc|def\n\nabcdef" },
        { "Down into a wrapped line's second part", "ab|cd abcd", "abcd ", { "Down" }, "abcd ab|cd" },
        { "Up on the first line goes to the start", "ab|c\nd", "", { "Up" }, "|abc\nd" },
        { "Down on the last line goes to the end", "a\nb|cd", "", { "Down" }, "a\nbcd|" },
        { "Shift+Down selects to the line below", "a|bc\ndef", "", { "S-Down" }, "a^bc\nd|ef" },
        { "Down without Shift ends a selection", "^ab|c\ndef", "", { "Down" }, "abc\nde|f" },
        // Ctrl+Backspace and Ctrl+Delete take a word; with a selection only the selection.
        { "Ctrl+Backspace takes the word before", "one two|", "", { "C-BackSpace" }, "one |" },
        { "Ctrl+Backspace takes the part of the word before the caret", "one tw|o", "", { "C-BackSpace" }, "one |o" },
        { "Ctrl+Backspace at a line's start joins it to the last word", "one\n|two", "", { "C-BackSpace" }, "|two" },
        { "Ctrl+Backspace with a selection takes only it", "o^ne t|wo", "", { "C-BackSpace" }, "o|wo" },
        { "Ctrl+Delete takes to the next word's end", "one| two three", "", { "C-Delete" }, "one| three" },
        { "Ctrl+Delete after an emoji keeps it whole", "\xF0\x9F\x98\x80|, word", "", { "C-Delete" }, "\xF0\x9F\x98\x80|" },
        // Typing over a selection replaces only the selection.
        { "A letter typed over a selection", "one ^two| three", "", { "type:X" }, "one X| three" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Marked before = unmark(c.before);
        const Font font("DejaVu Sans", 16);
        double width = 600;
        if (*c.firstLine)
            width = measureText(c.firstLine, font).width + 2;
        auto view = TextView::create(Rect(0, 0, width + 2 * TextView::kTextInset, 300));
        view->setFont(font);
        view->setText(before.text);
        view->setSelectedRange(
            { std::min(before.anchor, before.head), std::max(before.anchor, before.head) - std::min(before.anchor, before.head) });
        // The head where the marks put it: a selection made leftwards starts at its head.
        if (before.head < before.anchor) {
            view->setSelectedRange({ before.anchor, 0 });
            for (std::size_t at = before.anchor; at > before.head;) {
                view->moveCaret(Move::CharacterBackward, TextView::SelectionChange::Extend);
                const std::size_t now = view->selectionHead();
                ASSERT_LT(now, at);
                at = now;
            }
        }
        ASSERT_EQ(mark(*view), c.before);
        for (const auto& key : c.keys)
            press(*view, key);
        EXPECT_EQ(mark(*view), c.after);
    }
}

// Page Down and Page Up move the caret a screen at a time in a long text, keep its column
// and scroll the view by as much, the caret's line always in sight.
TEST(TextViewCaret, PageKeysMoveAScreenAndKeepTheCaretInSight)
{
    std::string text;
    for (int line = 1; line <= 60; ++line)
        text += "line " + std::to_string(line) + (line < 60 ? "\n" : "");
    const Font font("DejaVu Sans", 16);
    auto view = TextView::create(Rect(0, 0, 300, 10 * font.lineHeight() + 2 * TextView::kTextInset));
    view->setFont(font);
    view->setText(text);
    view->setSelectedRange({ 2, 0 });
    auto caretInSight = [&] {
        const Rect caret = view->caretRectForByte(view->byteOffsetForUnit(view->selectionHead()));
        const double top = view->contentOffset().y, bottom = top + view->bounds().height() - view->coveredBottom();
        return caret.minY() + TextView::kTextInset >= top - 0.5 && caret.maxY() + TextView::kTextInset <= bottom + 0.5;
    };
    std::vector<int> lines;
    auto lineOfCaret = [&] {
        const std::string before = text::prefix(view->text(), view->selectionHead());
        return int(std::count(before.begin(), before.end(), '\n')) + 1;
    };
    for (int press = 0; press < 8; ++press) {
        view->moveCaret(Move::PageDown, TextView::SelectionChange::Collapse);
        view->scrollCaretToVisible();
        lines.push_back(lineOfCaret());
        EXPECT_TRUE(caretInSight()) << "after Page Down " << press + 1;
    }
    EXPECT_EQ(lines.front(), 10) << "a screen of ten lines, less the one kept in sight";
    EXPECT_EQ(lines.back(), 60) << "the last press stops at the end";
    EXPECT_EQ(view->selectionHead(), view->length());
    view->setSelectedRange({ view->length() - 1, 0 }); // "line 6|0"
    view->moveCaret(Move::PageUp, TextView::SelectionChange::Extend);
    view->scrollCaretToVisible();
    EXPECT_EQ(lineOfCaret(), 51);
    EXPECT_TRUE(caretInSight());
    EXPECT_EQ(view->selectionHead() - text::utf16Length(view->text().substr(0, view->text().find("line 51"))), 6u)
        << "the column kept: after 'line 5'";
    EXPECT_GT(view->selectedRange().length, 0u) << "Shift extends the selection";
}

// A bar over the view's bottom shortens what shows: the caret is kept above it, and the
// text scrolls on past the end for its last line to come up from under the bar.
TEST(TextViewCaret, TheCaretStaysAboveWhatCoversTheViewsBottom)
{
    std::string text;
    for (int line = 1; line <= 30; ++line)
        text += "line " + std::to_string(line) + "\n";
    const Font font("DejaVu Sans", 16);
    auto view = TextView::create(Rect(0, 0, 300, 200));
    view->setFont(font);
    view->setText(text);
    view->setCoveredBottom(60);
    view->moveCaret(Move::DocumentEnd, TextView::SelectionChange::Collapse);
    view->scrollCaretToVisible();
    const Rect caret = view->caretRectForByte(view->byteOffsetForUnit(view->selectionHead()));
    const double shownBottom = view->contentOffset().y + view->bounds().height() - view->coveredBottom();
    EXPECT_LE(caret.maxY() + TextView::kTextInset, shownBottom + 0.5);
    EXPECT_GT(caret.maxY() + TextView::kTextInset, shownBottom - font.lineHeight() - 2 * TextView::kTextInset)
        << "the least scroll: the caret's line just above the bar";
    view->setCoveredBottom(0);
    EXPECT_LE(view->contentOffset().y, view->maximumContentOffset().y) << "no scrolling past the end once the bar has gone";
}
