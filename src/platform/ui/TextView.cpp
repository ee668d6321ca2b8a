#include "platform/ui/TextView.h"

#include "platform/graphics/TextMeasure.h"
#include "platform/ui/UndoManager.h"

#include "platform/ui/TextEditing.h"

#include <algorithm>

namespace platform {

namespace {

// The options the text is drawn with: measuring and scrolling share its layout, so that a
// key typed lays the text out once, not once for each question asked of it.
TextLayoutOptions drawnLayout(const TextView& view)
{
    TextLayoutOptions options;
    options.width = std::max(0.0, view.bounds().width() - 2 * TextView::kTextInset);
    options.alignment = view.textAlignment();
    return options;
}

}

TextView::TextView(Rect frame) : ScrollView(frame), m_undoManager(std::make_shared<UndoManager>())
{
    setShowsHorizontalScrollIndicator(false);
    updateContentSize();
}

void TextView::setText(std::string text)
{
    closeTypingGroup();
    m_text = std::move(text);
    m_selection = { length(), 0 };
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFont(Font font)
{
    m_font = std::move(font);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

void TextView::setSelectedRange(TextRange range)
{
    TextRange clamped = textediting::clamp(m_text, range);
    if (m_typingCaret && (clamped.length != 0 || clamped.location != *m_typingCaret))
        closeTypingGroup();
    bool changed = !(clamped == m_selection);
    m_selection = clamped;
    if (changed) {
        if (auto d = delegate())
            d->textViewDidChangeSelection(*this);
    }
}

Size TextView::contentSizeForText() const
{
    double width = bounds().width();
    Size measured = m_text.empty() ? Size { 0, m_font.lineHeight() } : layoutText(m_text, m_font, drawnLayout(*this)).size;
    // A text that ends with a line break shows an empty line after it for the caret.
    if (!m_text.empty() && m_text.back() == '\n')
        measured.height += m_font.lineHeight();
    return { width, measured.height + 2 * kTextInset };
}

void TextView::updateContentSize()
{
    setContentSize(contentSizeForText());
}

void TextView::setFrame(const Rect& frame)
{
    ScrollView::setFrame(frame);
    updateContentSize();
}

void TextView::scrollRangeToVisible(TextRange range)
{
    if (!isScrollEnabled())
        return;
    TextRange r = textediting::clamp(m_text, range);
    // From the top of the range's first line to the bottom of its last.
    const TextLayoutOptions options = drawnLayout(*this);
    const double top = r.location == 0 ? 0 : caretRectInText(m_text, m_font, options, text::utf8Offset(m_text, r.location)).minY();
    double bottom = r.end() == 0 ? m_font.lineHeight() : caretRectInText(m_text, m_font, options, text::utf8Offset(m_text, r.end())).maxY();
    bottom = std::max(bottom, top + m_font.lineHeight());
    // The line with the inset on both sides, so the first and last lines show whole.
    scrollRectToVisible(Rect(0, top, bounds().width(), bottom - top + 2 * kTextInset), false);
}

bool TextView::insertText(const std::string& string)
{
    return replaceRange(m_selection, string);
}

bool TextView::deleteBackward()
{
    TextRange range = textediting::deletionRange(m_text, m_selection);
    if (range.length == 0)
        return false;
    return replaceRange(range, {});
}

bool TextView::replaceRange(TextRange range, const std::string& string)
{
    if (!m_editable)
        return false;
    range = textediting::clamp(m_text, range);
    if (auto d = delegate()) {
        if (auto answer = d->textView_shouldChangeTextInRange_replacementText(*this, range, string); answer && !*answer)
            return false;
    }
    applyEdit(range, string, true);
    if (auto d = delegate())
        d->textViewDidChange(*this);
    return true;
}

void TextView::applyEdit(TextRange range, const std::string& replacement, bool typing)
{
    // A run of typing continues only where the last edit left the caret.
    if (typing && m_typingCaret && *m_typingCaret != range.end())
        closeTypingGroup();
    if (typing && !m_typingCaret) {
        m_undoManager->beginUndoGrouping();
        std::weak_ptr<TextView> weak = sharedAs<TextView>();
        m_undoManager->registerUndo(weak, [weak, text = m_text, selection = m_selection] {
            if (auto self = weak.lock())
                self->restore(text, selection);
        });
    }
    m_text = textediting::replace(m_text, range, replacement);
    m_selection = { range.location + text::utf16Length(replacement), 0 };
    if (typing)
        m_typingCaret = m_selection.location;
    updateContentSize();
    setNeedsDisplay();
}

void TextView::restore(std::string text, TextRange selection)
{
    // Whatever restores this state is undone or redone by going back to the present.
    std::weak_ptr<TextView> weak = sharedAs<TextView>();
    m_undoManager->registerUndo(weak, [weak, text = m_text, selection = m_selection] {
        if (auto self = weak.lock())
            self->restore(text, selection);
    });
    m_typingCaret.reset();
    m_text = std::move(text);
    m_selection = textediting::clamp(m_text, selection);
    updateContentSize();
    setNeedsDisplay();
    if (auto d = delegate())
        d->textViewDidChange(*this);
}

void TextView::closeTypingGroup()
{
    if (!m_typingCaret)
        return;
    m_typingCaret.reset();
    m_undoManager->endUndoGrouping();
}

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate()) {
        if (auto answer = d->textViewShouldBeginEditing(*this); answer && !*answer)
            return false;
    }
    if (!ScrollView::becomeFirstResponder())
        return false;
    if (auto d = delegate())
        d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (auto d = delegate()) {
        if (auto answer = d->textViewShouldEndEditing(*this); answer && !*answer)
            return false;
    }
    closeTypingGroup();
    if (!ScrollView::resignFirstResponder())
        return false;
    if (auto d = delegate())
        d->textViewDidEndEditing(*this);
    return true;
}

bool TextView::canPerformAction_withSender(const std::string& action, Responder* sender)
{
    if (textediting::canPerformEditAction(action, m_text, m_selection, m_editable, true))
        return true;
    if (action == "undo:")
        return m_editable && m_undoManager->canUndo();
    if (action == "redo:")
        return m_editable && m_undoManager->canRedo();
    return ScrollView::canPerformAction_withSender(action, sender);
}

bool TextView::performAction(const std::string& action, Responder* sender)
{
    if (action == "undo:" || action == "redo:") {
        if (!canPerformAction_withSender(action, sender))
            return ScrollView::performAction(action, sender);
        closeTypingGroup();
        if (action == "undo:")
            m_undoManager->undo();
        else
            m_undoManager->redo();
        scrollRangeToVisible(m_selection);
        return true;
    }
    if (!textediting::canPerformEditAction(action, m_text, m_selection, m_editable, true))
        return ScrollView::performAction(action, sender);
    // A cut, paste or delete is an undo step of its own, apart from the typing around it.
    closeTypingGroup();
    if (action == "copy:" || action == "cut:")
        textediting::setPasteboardText(selectedText());
    if (action == "cut:" || action == "delete:")
        replaceRange(m_selection, {});
    if (action == "paste:")
        replaceRange(m_selection, textediting::pasteboardText().value_or(std::string()));
    closeTypingGroup();
    if (action == "select:")
        setSelectedRange(textediting::wordRange(m_text, m_selection.location));
    if (action == "selectAll:")
        setSelectedRange({ 0, length() });
    scrollRangeToVisible(m_selection);
    setNeedsDisplay();
    return true;
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event)
{
    bool wasDragging = isDragging();
    ScrollView::touchesEnded(touches, event);
    if (!wasDragging && m_editable)
        becomeFirstResponder();
}

}
