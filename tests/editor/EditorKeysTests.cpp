/*
 * Checks the editor's key actions, counts and undo on a screen built as at start-up with a virtual
 * clock. Most tests set text and a selection on the text view, call one editor action, then read
 * back the text, the caret, the stored record or the toasts. Timed effects, such as the delayed
 * save and the toolbar animation, are read only after the clock is advanced.
 */
#include "EditorFixture.h"

#include "mainscreen/ScreenWindow.h"

#include "platform/ui/TextView.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using namespace platform;
using editortest::Editor;

// Each row pairs a string with its expected count: a hyphen between spaces is no word, a hyphen
// inside a token joins it into one word, and punctuation alone counts nothing.
TEST(EditorKeys, WordCounts)
{
    const struct {
        const char* text;
        unsigned words;
    } cases[] = {
        { "", 0 },
        { "   \n", 0 },
        { "a - b", 2 },
        { "a-b", 1 },
        { "...", 0 },
        { "well-known, fine", 2 },
        { "two words\n", 2 },
        { "(quoted) word", 2 },
    };
    for (auto& row : cases)
        EXPECT_EQ(DocumentEditor::wordCountForString(row.text), row.words) << row.text;
}

TEST(EditorKeys, ShortTextCountsNoLinesAndLongTextCountsByTheLineHeight)
{
    Editor editor;
    editor.text().setText("abc");
    // Both calls pass an empty string, so the count comes from the view's content; three
    // characters are shorter than one line height and give zero.
    EXPECT_EQ(editor.document().linesCountForString(""), 0);
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "line\n";
    editor.text().setText(lines);
    double height = editor.text().contentSizeForText().height;
    // The count is the content height divided by 24, truncated; a height of 600 gives 25.
    EXPECT_EQ(editor.document().linesCountForString(""), static_cast<int>(height / 24)) << "tablet line height is 20 + 4";
}

TEST(EditorKeys, KeysReplaceTheSelectionAndMoveTheCaret)
{
    Editor editor;
    editor.text().setText("one two three");
    // Selecting "two" (location 4, length 3) and pressing the hash key replaces it with "#" and
    // leaves the caret just past it, at 5.
    editor.text().setSelectedRange({ 4, 3 });
    editor.document().scribelHash_key();
    EXPECT_EQ(editor.text().text(), "one # three");
    EXPECT_EQ(editor.text().selectedRange(), (TextRange { 5, 0 }));

    editor.document().scribelComillas_key();
    EXPECT_EQ(editor.text().text(), "one #\" three");

    // In "one #\" three" forward stops one past each space, at 4 and then 7. Going back, the caret
    // lands on each space, 6 and then 3, and then the start.
    editor.text().setSelectedRange({ 2, 0 });
    editor.document().scribelWordForwardCursor();
    EXPECT_EQ(editor.text().selectedRange().location, 4u);
    editor.document().scribelWordForwardCursor();
    EXPECT_EQ(editor.text().selectedRange().location, 7u);
    editor.document().scribelWordForwardCursor();
    EXPECT_EQ(editor.text().selectedRange().location, editor.text().length()) << "no space ahead: the end";

    editor.document().scribelWordBackCursor();
    EXPECT_EQ(editor.text().selectedRange().location, 6u);
    editor.document().scribelWordBackCursor();
    EXPECT_EQ(editor.text().selectedRange().location, 3u);
    editor.document().scribelWordBackCursor();
    EXPECT_EQ(editor.text().selectedRange().location, 0u);
    editor.document().scribelCursorBack();
    EXPECT_EQ(editor.text().selectedRange().location, 0u);
}

TEST(EditorKeys, UndoWithNothingToUndoOnlyTellsSo)
{
    Editor editor;
    editor.document().undoTextView();
    editor.document().redoTextView();
    EXPECT_EQ(editor.toastTexts(), (std::vector<std::string> { "No actions to Undo!", "No actions Redo!" }));
    EXPECT_EQ(editor.document().kUndoManager()->levelsOfUndo(), 20u);
}

// Undo writes the restored text to the record at once. The later setText has no keystroke, yet the
// save still arrives two seconds on.
TEST(EditorKeys, UndoSavesAtOnceAndThePendingUpdateSavesAgain)
{
    Editor editor;
    editor.closeDocument();
    editor.document().textViewShouldBeginEditing();
    long open = editor.tag();
    editor.type("draft");
    editor.text().setSelectedRange({ 0, 0 });
    editor.type("my ");
    editor.document().undoTextView();
    EXPECT_EQ(editor.text().text(), "draft");
    EXPECT_EQ(editor.record(open).scribelContent, "draft");

    editor.text().setText("changed without a save");
    editor.env.time.advance(2.0);
    EXPECT_EQ(editor.record(open).scribelContent, "changed without a save");
}

// The resting y is read before focus; half a second lets each animation finish before the frame is
// read.
TEST(EditorKeys, TheKeyButtonsRiseWithTheDocumentsKeyboardAndGoWithIt)
{
    Editor editor;
    auto& keys = editor.screen.screenWindow().views().scribelKeyboardToolBar;
    ASSERT_TRUE(keys);
    const double parked = keys->frame().origin.y;
    ASSERT_TRUE(editor.text().becomeFirstResponder());
    editor.env.time.advance(0.5);
    EXPECT_LT(keys->frame().origin.y, parked) << "up over the keyboard";
    editor.type("an edit");
    editor.text().resignFirstResponder();
    editor.env.time.advance(0.5);
    EXPECT_EQ(keys->frame().origin.y, parked) << "back below the screen, not over the panes";
}
