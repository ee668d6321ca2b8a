// The editor's counters ("chars: %d words: %d lines: %d"), the delayed counters update
// that also saves the document, the key buttons that type Markdown punctuation, the caret
// moves and undo and redo.
//
// Only one delayed update is ever pending: every change withdraws the previous one and
// schedules a new one 2 seconds later, keyed by this controller.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UndoManager.h"

#include <cmath>

using namespace platform;

namespace {
// textViewDidChange both withdraws and schedules the counters update under this one name; if the
// two calls used different strings, earlier updates would no longer be withdrawn.
constexpr const char* kUpdateCountersSelector = "updateCharCounters";
}

unsigned LumorandeViewController::wordCountForString(const std::string& text)
{
    // A word runs up to the next white space or line break; white space and punctuation
    // between words are skipped, so punctuation standing alone is no word.
    static const CharacterSet separators = CharacterSet::whitespaceAndNewline();
    static const CharacterSet punctuation = CharacterSet::punctuation();
    unsigned words = 0;
    std::size_t offset = 0;
    bool inWord = false;
    // decodeNext moves offset past one code point's UTF-8 bytes, so the loop ends once every byte
    // has been read.
    while (offset < text.size()) {
        char32_t c = text::decodeNext(text, offset);
        if (separators.contains(c)) {
            inWord = false;
        } else if (!inWord && !punctuation.contains(c)) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

// The count is estimated from the text view's laid-out content height, not from the line breaks in
// the text.
int LumorandeViewController::linesCountForString(const std::string&)
{
    if (!editor.scribelContentTextView)
        return 0;
    double height = editor.scribelContentTextView->contentSizeForText().height;
    // A content height of 50 or less counts as no lines. Example: lineHeightSize 14 gives a line
    // height of floor(18) = 18, so a height of 180 counts as 10 lines.
    if (height <= 50)
        return 0;
    double lineHeight = std::floor(editor.lineHeightSize + 4);
    // A zero or negative line height returns 0 here instead of being divided by.
    if (lineHeight <= 0)
        return 0;
    return static_cast<int>(height / lineHeight);
}

// The label shows counterText of the whole text, not of the selection.
void LumorandeViewController::refreshCounters()
{
    if (editor.scribelCharsWordsCounter && editor.scribelContentTextView)
        editor.scribelCharsWordsCounter->setText(counterText(editor.scribelContentTextView->text()));
}

void LumorandeViewController::hideSelectedWordsCounter()
{
    refreshCounters();
}

void LumorandeViewController::textViewDidChange()
{
    if (editor.scribelCharsWordsCounter)
        editor.scribelCharsWordsCounter->setAlpha(0.5);
    auto loop = RunLoop::main();
    loop->cancelPrevious(this, kUpdateCountersSelector, Value());
    // The update comes kCounterDelay after the last change, so one pause in typing refreshes the
    // counters and saves the document once.
    afterDelay(
        *this, EditorState::kCounterDelay, kUpdateCountersSelector, [](LumorandeViewController& self) { self.updateCharCounters(); });
}

void LumorandeViewController::updateCharCounters()
{
    if (editor.scribelCharsWordsCounter)
        editor.scribelCharsWordsCounter->setAlpha(1.0);
    refreshCounters();
    saveScribel();
}

void LumorandeViewController::insertStringIntoTextView(const std::string& string)
{
    auto& textView = editor.scribelContentTextView;
    if (!textView)
        return;
    TextRange selection = textView->selectedRange();
    std::string text = textView->text();
    std::size_t length = text::utf16Length(text);
    // Positions are in UTF-16 units. A selection starting past the end becomes an empty one at the
    // end, and an overlong length is cut back. Example: with "abc", {5,2} becomes {3,0} and {1,9}
    // becomes {1,2}.
    if (selection.location > length)
        selection = { length, 0 };
    selection.length = std::min(selection.length, length - selection.location);
    // The UTF-16 positions are turned into UTF-8 byte offsets, because std::string holds the text
    // as UTF-8.
    std::size_t from = text::utf8Offset(text, selection.location);
    std::size_t to = text::utf8Offset(text, selection.end());
    text.replace(from, to - from, string);
    textView->setText(text);
    // The caret lands right after the inserted string and replaces any selection. Example:
    // inserting "#" at 1 puts the caret at 2.
    textView->setSelectedRange({ selection.location + text::utf16Length(string), 0 });
}

void LumorandeViewController::scribelHash_key()
{
    insertStringIntoTextView("#");
}
void LumorandeViewController::scribelPuntoComa_key()
{
    insertStringIntoTextView(";");
}
void LumorandeViewController::scribelDosPuntos_key()
{
    insertStringIntoTextView(":");
}
void LumorandeViewController::scribelAsterisco_key()
{
    insertStringIntoTextView("*");
}
void LumorandeViewController::scribelMenos_key()
{
    insertStringIntoTextView("-");
}
void LumorandeViewController::scribelTilde_key()
{
    insertStringIntoTextView("'");
}
void LumorandeViewController::scribelComillas_key()
{
    insertStringIntoTextView("\"");
}

void LumorandeViewController::scribelCursorBack()
{
    if (auto& textView = editor.scribelContentTextView) {
        std::size_t start = textView->selectedRange().location;
        // A caret already at 0 stays at 0 instead of wrapping around.
        textView->setSelectedRange({ start > 0 ? start - 1 : 0, 0 });
    }
}

void LumorandeViewController::scribelCursorForward()
{
    if (auto& textView = editor.scribelContentTextView) {
        std::size_t start = textView->selectedRange().location;
        textView->setSelectedRange({ std::min(start + 1, textView->length()), 0 });
    }
}

void LumorandeViewController::scribelWordForwardCursor()
{
    auto& textView = editor.scribelContentTextView;
    if (!textView)
        return;
    std::u16string text = text::toUTF16(textView->text());
    std::size_t start = std::min(textView->selectedRange().location, text.size());
    // The caret goes just past the next space at or after it, or to the end. Example: in "ab cd" a
    // caret at 0 finds the space at 2 and moves to 3.
    std::size_t space = text.find(u' ', start);
    textView->setSelectedRange({ space == std::u16string::npos ? text.size() : space + 1, 0 });
}

void LumorandeViewController::scribelWordBackCursor()
{
    auto& textView = editor.scribelContentTextView;
    if (!textView)
        return;
    std::u16string text = text::toUTF16(textView->text());
    std::size_t start = std::min(textView->selectedRange().location, text.size());
    // The search starts one unit before the caret, and the caret lands on the space itself.
    // Example: in "ab cd" a caret at 4 moves to 2; with no earlier space it moves to 0.
    std::size_t space = start == 0 ? std::u16string::npos : text.rfind(u' ', start - 1);
    textView->setSelectedRange({ space == std::u16string::npos ? 0 : space, 0 });
}

void LumorandeViewController::undoTextView()
{
    if (editor.kUndoManager && editor.kUndoManager->canUndo()) {
        editor.kUndoManager->undo();
        // updateCharCounters refreshes the counters and saves the document right away, without
        // waiting for the delayed update.
        updateCharCounters();
        return;
    }
    // With nothing to undo, or no undo manager, a notice shows for 5 seconds.
    popupToastNotification_desc_displaytime(kTellAlertTitle, "No actions to Undo!", 5.0);
}

void LumorandeViewController::redoTextView()
{
    if (editor.kUndoManager && editor.kUndoManager->canRedo()) {
        editor.kUndoManager->redo();
        updateCharCounters();
        return;
    }
    popupToastNotification_desc_displaytime(kTellAlertTitle, "No actions Redo!", 5.0);
}
