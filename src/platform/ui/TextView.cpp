#include "platform/ui/TextView.h"

#include "platform/graphics/TextMeasure.h"
#include "platform/ui/UndoManager.h"

#include "platform/ui/TextEditing.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Changes remembered for the question what changed since a count.
constexpr std::size_t kChangesRemembered = 64;

}

TextView::TextView(Rect frame)
    : ScrollView(frame),
      m_undoManager(std::make_shared<UndoManager>()),
      m_layout(std::make_unique<ParagraphLayout>())
{
    setShowsHorizontalScrollIndicator(false);
    updateContentSize();
}

ParagraphLayout& TextView::layout() const
{
    // The width the lines wrap at follows the view's; the layout lays out again only when
    // it changed.
    m_layout->setStyle(m_font, std::max(0.0, bounds().width() - 2 * kTextInset), m_alignment);
    return *m_layout;
}

void TextView::markTextChanged(double top, double bottom)
{
    ++m_revision;
    m_changes.push_back({ m_revision, top, bottom });
    if (m_changes.size() > kChangesRemembered)
        m_changes.pop_front();
}

void TextView::markSelectionLines(TextRange selection)
{
    const std::size_t from = byteOffset(selection.location);
    const std::size_t to = selection.length == 0 ? from : byteOffset(selection.end());
    markTextChanged(caretRectForByte(from).minY(), caretRectForByte(to).maxY());
}

std::optional<std::vector<const TextView::TextReplacement*>> TextView::textReplacementsSince(std::uint64_t count) const
{
    std::vector<const TextReplacement*> since;
    if (count == m_replacementCount)
        return since;
    if (count > m_replacementCount || m_replacements.empty() || m_replacements.front().count > count + 1)
        return std::nullopt;
    for (const TextReplacement& replacement : m_replacements) {
        if (replacement.count > count)
            since.push_back(&replacement);
    }
    return since;
}

std::optional<std::pair<double, double>> TextView::textChangedSince(std::uint64_t revision) const
{
    if (revision == m_revision)
        return std::pair { 0.0, 0.0 };
    if (m_changes.empty() || m_changes.front().revision > revision + 1)
        return std::nullopt;
    double top = kBelowEverything, bottom = -kBelowEverything;
    for (const ChangedSpan& change : m_changes) {
        if (change.revision <= revision)
            continue;
        top = std::min(top, change.top);
        bottom = std::max(bottom, change.bottom);
    }
    return std::pair { top, bottom };
}

void TextView::setText(std::string text)
{
    closeTypingGroup();
    m_text = std::move(text);
    m_layout->setText(m_text);
    ++m_replacementCount;
    m_replacements.clear();
    m_selection = { length(), 0 };
    markTextChanged(0, kBelowEverything);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFont(Font font)
{
    m_font = std::move(font);
    markTextChanged(0, kBelowEverything);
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
    TextRange clamped = clampRange(range);
    if (m_typingCaret && (clamped.length != 0 || clamped.location != *m_typingCaret))
        closeTypingGroup();
    bool changed = !(clamped == m_selection);
    if (changed)
        markSelectionLines(m_selection);
    m_selection = clamped;
    if (changed) {
        markSelectionLines(m_selection);
        if (auto d = delegate())
            d->textViewDidChangeSelection(*this);
    }
}

TextRange TextView::clampRange(TextRange range) const
{
    // Within the text, an end inside a surrogate pair moved back to the pair's start.
    const std::size_t units = length();
    std::size_t start = std::min(range.location, units);
    std::size_t end = start + std::min(range.length, units - start);
    start = m_layout->unitOffsetOfByte(m_text, byteOffset(start));
    end = m_layout->unitOffsetOfByte(m_text, byteOffset(end));
    return { start, end - start };
}

std::string TextView::selectedText() const
{
    const std::size_t from = byteOffset(m_selection.location);
    return m_text.substr(from, byteOffset(m_selection.end()) - from);
}

Size TextView::contentSizeForText() const
{
    double width = bounds().width();
    double height = m_text.empty() ? m_font.lineHeight() : std::ceil(layout().height() - 1e-6);
    // A text that ends with a line break shows an empty line after it for the caret.
    if (!m_text.empty() && m_text.back() == '\n')
        height += m_font.lineHeight();
    return { width, height + 2 * kTextInset };
}

Rect TextView::caretRectForByte(std::size_t byteOffset) const
{
    if (m_text.empty())
        return Rect(0, 0, 1, m_font.lineHeight());
    return layout().caretRect(m_text, byteOffset);
}

std::vector<Rect> TextView::selectionRectsForBytes(std::size_t startByte, std::size_t endByte) const
{
    const double shown = bounds().height();
    const double top = bounds().minY() - kTextInset;
    return layout().selectionRects(m_text, startByte, endByte, top - shown, top + 2 * shown);
}

std::size_t TextView::byteOffsetAtTextPoint(Point point) const
{
    return m_text.empty() ? 0 : layout().byteOffsetAtPoint(m_text, point);
}

void TextView::drawTextLines(GraphicsContext& context, Point origin, double top, double bottom) const
{
    if (!m_text.empty())
        layout().draw(context, m_text, origin, top, bottom);
}

void TextView::updateContentSize()
{
    setContentSize(contentSizeForText());
}

void TextView::setFrame(const Rect& frame)
{
    const double width = bounds().width();
    ScrollView::setFrame(frame);
    if (bounds().width() != width)
        markTextChanged(0, kBelowEverything);
    updateContentSize();
}

void TextView::contentOffsetDidChange()
{
    ScrollView::contentOffsetDidChange();
    if (m_text.empty())
        return;
    // What scrolls into view is shaped now, so that the height scrolling runs against
    // holds the lines shown rather than their estimate.
    const double top = bounds().minY() - kTextInset;
    layout().shapeBetween(m_text, top, top + bounds().height());
    const Size size = contentSizeForText();
    if (size.height != contentSize().height)
        setContentSize(size);
}

void TextView::scrollRangeToVisible(TextRange range)
{
    if (!isScrollEnabled())
        return;
    TextRange r = clampRange(range);
    // From the top of the range's first line to the bottom of its last.
    const double top = r.location == 0 ? 0 : caretRectForByte(byteOffset(r.location)).minY();
    double bottom = r.end() == 0 ? m_font.lineHeight() : caretRectForByte(byteOffset(r.end())).maxY();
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
    TextRange range = m_selection;
    if (range.length == 0 && range.location > 0) {
        // The character before the caret: both units of a surrogate pair.
        const std::size_t start = m_layout->unitOffsetOfByte(m_text, byteOffset(range.location - 1));
        range = { start, range.location - start };
    }
    if (range.length == 0)
        return false;
    return replaceRange(range, {});
}

bool TextView::replaceRange(TextRange range, const std::string& string)
{
    if (!m_editable)
        return false;
    range = clampRange(range);
    if (auto d = delegate()) {
        if (auto answer = d->textView_shouldChangeTextInRange_replacementText(*this, range, string); answer && !*answer)
            return false;
    }
    applyEdit(range, string, true);
    if (auto d = delegate())
        d->textViewDidChange(*this);
    return true;
}

std::pair<double, double> TextView::replaceBytes(std::size_t from, std::size_t removed, const std::string& replacement)
{
    const auto [paragraph, start] = m_layout->paragraphOfByte(from);
    const auto [endParagraph, endStart] = m_layout->paragraphOfByte(from + removed);
    m_replacements.push_back(
        { ++m_replacementCount, from, removed, replacement, paragraph, from - start, endParagraph, from + removed - endStart });
    if (m_replacements.size() > kChangesRemembered)
        m_replacements.pop_front();
    m_text.replace(from, removed, replacement);
    return layout().replace(m_text, from, removed, replacement.size());
}

void TextView::applyEdit(TextRange range, const std::string& replacement, bool typing)
{
    // A run of typing continues only where the last edit left the caret.
    if (typing && m_typingCaret && *m_typingCaret != range.end())
        closeTypingGroup();
    if (typing && !m_typingCaret) {
        m_undoManager->beginUndoGrouping();
        auto run = std::make_shared<EditRun>();
        run->selectionBefore = m_selection;
        std::weak_ptr<TextView> weak = sharedAs<TextView>();
        m_undoManager->registerUndo(weak, [weak, run] {
            if (auto self = weak.lock())
                self->replay(run, false, run->selectionBefore);
        });
        m_typingRun = std::move(run);
    }
    // The lines of the selection before, and those the edit touched down to where the
    // text below stands as it stood (or everything below, when the height changed).
    markSelectionLines(m_selection);
    const std::size_t from = byteOffset(range.location);
    const std::size_t removed = byteOffset(range.end()) - from;
    if (m_typingRun) {
        // A continuing run edits at the end of what it last inserted: a key adds to that
        // text and a deletion takes from its end.
        auto& edits = m_typingRun->edits;
        if (!edits.empty() && removed <= edits.back().inserted.size()) {
            std::string& inserted = edits.back().inserted;
            inserted.resize(inserted.size() - removed);
            inserted += replacement;
        } else {
            edits.push_back({ range.location, m_text.substr(from, removed), replacement });
        }
    }
    const double heightBefore = layout().height();
    const auto [top, bottom] = replaceBytes(from, removed, replacement);
    markTextChanged(top, layout().height() == heightBefore ? bottom : kBelowEverything);
    m_selection = { range.location + text::utf16Length(replacement), 0 };
    markSelectionLines(m_selection);
    if (typing)
        m_typingCaret = m_selection.location;
    updateContentSize();
    setNeedsDisplay();
}

void TextView::replay(const std::shared_ptr<EditRun>& run, bool forward, TextRange selection)
{
    // Whatever replays the run is undone or redone by replaying it the other way.
    std::weak_ptr<TextView> weak = sharedAs<TextView>();
    m_undoManager->registerUndo(weak, [weak, run, forward, present = m_selection] {
        if (auto self = weak.lock())
            self->replay(run, !forward, present);
    });
    m_typingCaret.reset();
    m_typingRun.reset();
    auto apply = [this](const Edit& edit, const std::string& from, const std::string& to) {
        replaceBytes(byteOffset(edit.location), from.size(), to);
    };
    if (forward) {
        for (const Edit& edit : run->edits)
            apply(edit, edit.removed, edit.inserted);
    } else {
        for (auto edit = run->edits.rbegin(); edit != run->edits.rend(); ++edit)
            apply(*edit, edit->inserted, edit->removed);
    }
    m_selection = clampRange(selection);
    markTextChanged(0, kBelowEverything);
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
    m_typingRun.reset();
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
