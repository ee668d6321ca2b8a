#pragma once

// TextView: an editable, scrolling text. Selections and ranges count UTF-16 code units
// and never split a surrogate pair. The content size comes from laying the text out in
// its font at the view's width, with the same text engine that draws it.
//
// Typing (insertText, deleteBackward, replaceRange) goes through the delegate's
// should-change question, registers one undo group per run of typing (a run ends when
// the caret moves elsewhere, the text is set, editing ends or an undo runs) and tells the
// delegate of the change. Setting the text directly registers nothing.
//
// The text is laid out a paragraph at a time and each paragraph's layout is kept: a key
// lays out again the paragraph it changed, and only what is shown is shaped (see
// ParagraphLayout), whatever the length of the text.

#include "platform/foundation/Text.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextMeasureParagraphs.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class GraphicsContext;
class TextView;
class UndoManager;

// Questions answer nothing when the delegate does not ask them, and then the text view
// does what it would do without a delegate.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual std::optional<bool> textViewShouldBeginEditing(TextView&) { return std::nullopt; }
    virtual std::optional<bool> textViewShouldEndEditing(TextView&) { return std::nullopt; }
    virtual std::optional<bool> textView_shouldChangeTextInRange_replacementText(TextView&, TextRange, const std::string&)
    {
        return std::nullopt;
    }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual void textViewDidEndEditing(TextView&) { }
    virtual void textViewDidChange(TextView&) { }
    virtual void textViewDidChangeSelection(TextView&) { }
};

class TextView : public ScrollView {
public:
    explicit TextView(Rect frame = {});
    static std::shared_ptr<TextView> create(Rect frame = {}) { return std::make_shared<TextView>(frame); }

    const std::string& text() const { return m_text; }
    // Puts the caret at the end.
    void setText(std::string text);
    std::size_t length() const { return m_layout->unitLength(); }
    const Font& font() const { return m_font; }
    void setFont(Font font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color)
    {
        m_textColor = color;
        setNeedsDisplay();
    }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment)
    {
        m_alignment = alignment;
        markTextChanged(0, kBelowEverything);
        setNeedsDisplay();
    }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isEditing() const { return isFirstResponder(); }

    TextRange selectedRange() const { return m_selection; }
    // Clamped to the text; ends inside a surrogate pair move back to its start.
    void setSelectedRange(TextRange range);
    std::string selectedText() const;
    // Offsets between UTF-16 units and bytes of text(), as text::utf8Offset and
    // text::utf16Offset answer them, without scanning the text before them.
    std::size_t byteOffsetForUnit(std::size_t unit) const { return byteOffset(unit); }
    std::size_t unitOffsetForByte(std::size_t offset) const { return m_layout->unitOffsetOfByte(m_text, offset); }

    // Layout of the text: the content height follows the text at the view's width.
    static constexpr double kTextInset = 8;
    Size contentSizeForText() const;
    void scrollRangeToVisible(TextRange range);

    // The laid-out text, in its own coordinates (origin at the text's top left, inside the
    // inset); offsets are bytes of text(). The selection's rectangles cover the lines shown
    // and a screen around them.
    Rect caretRectForByte(std::size_t byteOffset) const;
    std::vector<Rect> selectionRectsForBytes(std::size_t startByte, std::size_t endByte) const;
    std::size_t byteOffsetAtTextPoint(Point point) const;
    // Draws the lines between the text's heights `top` and `bottom`, its origin at `origin`.
    void drawTextLines(GraphicsContext& context, Point origin, double top, double bottom) const;
    const ParagraphLayout& paragraphLayout() const { return layout(); }

    // Counts the changes of the text, its selection and its look; with the span of the
    // text's heights that changed since a count (bottom kBelowEverything: everything below
    // moved), or nothing when that is no longer known.
    static constexpr double kBelowEverything = 1e300;
    std::uint64_t textRevision() const { return m_revision; }
    std::optional<std::pair<double, double>> textChangedSince(std::uint64_t revision) const;

    // Every replacement of the text's bytes, counted, for a copy kept in step with it: the
    // bytes [from, from + removed) became `inserted`, with where `from` and `from + removed`
    // stood in the paragraphs of the text before (index, byte within it). Setting the text
    // whole forgets the replacements before.
    struct TextReplacement {
        std::uint64_t count;
        std::size_t from, removed;
        std::string inserted;
        std::size_t paragraph, byteInParagraph;
        std::size_t endParagraph, endByteInParagraph;
    };
    std::uint64_t textReplacementCount() const { return m_replacementCount; }
    // The replacements after `count`, oldest first; nothing when they are not all remembered.
    std::optional<std::vector<const TextReplacement*>> textReplacementsSince(std::uint64_t count) const;

    // Typing, as the keyboard does it. Each answers whether the text changed.
    bool insertText(const std::string& string);
    bool deleteBackward();
    bool replaceRange(TextRange range, const std::string& string);

    // The caret keys. A move goes from the selection's moving end (its head) and either
    // collapses the selection there or extends it from its fixed end (its anchor); Left
    // and Right with a selection and no Shift collapse it to its start or end. Lines are
    // the lines shown, wrapped or not; Up, Down and the page keys keep the caret's column
    // across the lines they pass. A caret never lands inside a character.
    enum class CaretMove {
        CharacterBackward,
        CharacterForward,
        WordBackward,
        WordForward,
        LineStart,
        LineEnd,
        LineUp,
        LineDown,
        PageUp,
        PageDown,
        DocumentStart,
        DocumentEnd,
    };
    enum class SelectionChange { Collapse, Extend };
    void moveCaret(CaretMove move, SelectionChange change);
    // Ctrl+Backspace and Ctrl+Delete: the selection, or from the caret to the start of the
    // word before it (WordBackward) or the end of the word after it (WordForward).
    bool deleteWord(CaretMove direction);
    // The selection's moving end: where the caret shows.
    std::size_t selectionHead() const;
    // Scrolls the least distance that shows the caret's line whole in the part of the view
    // that nothing covers (above the covered bottom).
    void scrollCaretToVisible();
    // The height of the view's bottom that something lies over (a bar over the end of the
    // text): the text scrolls on past it and the caret is kept above it.
    double coveredBottom() const { return contentInset().bottom; }
    void setCoveredBottom(double height);

    UndoManager& undoManager() const { return *m_undoManager; }
    const std::shared_ptr<UndoManager>& undoManagerPointer() const { return m_undoManager; }

    std::shared_ptr<TextViewDelegate> delegate() const { return m_textDelegate.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { m_textDelegate = std::move(delegate); }

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool usesKeyboard() const override { return true; }

    // The standard edit actions (cut, copy, paste, select, select all, delete) and
    // "undo:" and "redo:" through the undo manager.
    bool canPerformAction_withSender(const std::string& action, Responder* sender) override;
    bool performAction(const std::string& action, Responder* sender) override;

    void setFrame(const Rect& frame) override;
    void contentOffsetDidChange() override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    // One replacement: `removed` at the unit offset `location` became `inserted`.
    struct Edit {
        std::size_t location;
        std::string removed;
        std::string inserted;
    };
    // What an undo group changed, kept as its edits rather than as copies of the text, so
    // that a key's cost does not grow with the document.
    struct EditRun {
        std::vector<Edit> edits;
        TextRange selectionBefore;
    };

    // Byte offsets of unit offsets, and ranges held to the text, through the layout's
    // paragraph index rather than a scan from the text's start.
    std::size_t byteOffset(std::size_t unit) const { return m_layout->byteOffsetOfUnit(m_text, unit); }
    TextRange clampRange(TextRange range) const;
    // Replaces bytes of the text and lays out what changed; answers the heights it touched.
    std::pair<double, double> replaceBytes(std::size_t from, std::size_t removed, const std::string& replacement);
    void applyEdit(TextRange range, const std::string& replacement, bool typing);
    // Undoes (or redoes, `forward`) a run's edits, putting the selection at `selection`,
    // and registers the opposite.
    void replay(const std::shared_ptr<EditRun>& run, bool forward, TextRange selection);
    void closeTypingGroup();
    void updateContentSize();
    ParagraphLayout& layout() const;
    void markTextChanged(double top, double bottom);
    void markSelectionLines(TextRange selection);
    // Where a move takes the caret from `head`.
    std::size_t caretAfter(CaretMove move, std::size_t head);
    std::size_t wordStop(std::size_t head, bool forward);
    std::size_t characterStop(std::size_t head, bool forward);
    std::size_t lineStop(std::size_t head, double deltaY);
    // Scrolls the least distance that shows the text between `top` and `bottom` (the
    // text's coordinates) with the inset around it, above the covered bottom.
    void scrollTextSpanToVisible(double top, double bottom);

    std::string m_text;
    Font m_font { Font::systemFont(17) };
    Color m_textColor { Color::black() };
    TextAlignment m_alignment { TextAlignment::Left };
    bool m_editable { true };
    TextRange m_selection;
    std::shared_ptr<UndoManager> m_undoManager;
    std::weak_ptr<TextViewDelegate> m_textDelegate;
    // The caret position at which the open typing group continues, when one is open.
    std::optional<std::size_t> m_typingCaret;
    std::shared_ptr<EditRun> m_typingRun;
    // The selection's fixed end, for moves that extend it.
    std::size_t m_anchor { 0 };
    // The column the caret keeps while Up, Down and the page keys move it, in the text's
    // points; forgotten by any other move or edit.
    std::optional<double> m_goalX;
    bool m_keepsGoal { false };
    std::unique_ptr<ParagraphLayout> m_layout;
    std::uint64_t m_revision { 0 };
    struct ChangedSpan {
        std::uint64_t revision;
        double top, bottom;
    };
    std::deque<ChangedSpan> m_changes;
    std::uint64_t m_replacementCount { 0 };
    std::deque<TextReplacement> m_replacements;
};

}
