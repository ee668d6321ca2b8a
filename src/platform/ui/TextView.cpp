/*
 * A scrollable multi-line editor. Its text is stored as UTF-8 while selection and caret offsets
 * are UTF-16 units, converted through byteOffset and the layout's unitOffsetOfByte;
 * ParagraphLayout wraps, shapes and draws the lines. Edits go through replaceRange, then
 * applyEdit, then replaceBytes, which logs each TextReplacement and relays the layout out.
 * markTextChanged logs the vertical span touched under a revision number, and textChangedSince and
 * textReplacementsSince let a drawer catch up. Typing is grouped into undo runs: applyEdit opens a
 * group and an EditRun, closeTypingGroup ends it, and replay applies a run either way while
 * registering its own inverse. Caret moves use TextEditing's per-line stops and a remembered goal
 * x for vertical moves.
 */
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
    // The empty text still gets a content size of one line plus the insets.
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
    // Every call is a new revision, even when the span is the same as the last.
    ++m_revision;
    m_changes.push_back({ m_revision, top, bottom });
    if (m_changes.size() > kChangesRemembered)
        m_changes.pop_front();
}

void TextView::markSelectionLines(TextRange selection)
{
    const std::size_t from = byteOffset(selection.location);
    const std::size_t to = selection.length == 0 ? from : byteOffset(selection.end());
    // From the top of the start's line to the bottom of the end's line; for a caret, just its own
    // line.
    markTextChanged(caretRectForByte(from).minY(), caretRectForByte(to).maxY());
}

std::optional<std::vector<const TextView::TextReplacement*>> TextView::textReplacementsSince(std::uint64_t count) const
{
    std::vector<const TextReplacement*> since;
    // Nothing happened since that count, so the answer is an empty list rather than nullopt.
    if (count == m_replacementCount)
        return since;
    // Nullopt when the count lies ahead of the log, or a replacement after it was dropped.
    // Example: the log holds counts 5 to 68; a caller at 3 misses 4 and gets nullopt, while a
    // caller at 4 gets all 64. setText empties the log, so every caller behind it gets nullopt.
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
    // Nothing changed, so the span is empty.
    if (revision == m_revision)
        return std::pair { 0.0, 0.0 };
    // The same gap rule as for replacements: a dropped revision between the caller's and the
    // oldest kept one means the caller cannot be answered.
    if (m_changes.empty() || m_changes.front().revision > revision + 1)
        return std::nullopt;
    double top = kBelowEverything, bottom = -kBelowEverything;
    // The union of the later spans. Example: revision 7 spans 10 to 30 and revision 8 spans 50 to
    // 60; a caller at 6 gets 10 to 60.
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
    // Closed first, so a typing run in progress ends before the text it edited is replaced.
    // setText itself registers no undo.
    closeTypingGroup();
    m_text = std::move(text);
    m_layout->setText(m_text);
    // The count advances while the log is emptied, so a replacement caller behind it finds the gap
    // and gets nullopt.
    ++m_replacementCount;
    m_replacements.clear();
    m_selection = { length(), 0 };
    m_anchor = m_selection.location;
    m_goalX.reset();
    markTextChanged(0, kBelowEverything);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFont(Font font)
{
    m_font = std::move(font);
    // The font reaches the layout at its next layout() call through setStyle, so the whole text is
    // marked changed here.
    markTextChanged(0, kBelowEverything);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    // The delegate may refuse the resignation, leaving the view first responder though not
    // editable.
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

void TextView::setSelectedRange(TextRange range)
{
    TextRange clamped = clampRange(range);
    // Any selection other than the caret where typing stopped ends the typing run, so the next key
    // starts a new undo step.
    if (m_typingCaret && (clamped.length != 0 || clamped.location != *m_typingCaret))
        closeTypingGroup();
    bool changed = !(clamped == m_selection);
    // The old selection's lines are marked before it is replaced, and the new one's after, so both
    // get redrawn.
    if (changed)
        markSelectionLines(m_selection);
    m_selection = clamped;
    // The anchor follows the range's start; moveCaret sets it again when the anchor is the other
    // end.
    m_anchor = clamped.location;
    // m_keepsGoal is true only inside a vertical moveCaret, so the goal x survives Up and Down and
    // is dropped by every other selection change.
    if (!m_keepsGoal)
        m_goalX.reset();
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
    // Both ends are converted to bytes, so the substring never cuts a UTF-8 sequence apart.
    return m_text.substr(from, byteOffset(m_selection.end()) - from);
}

Size TextView::contentSizeForText() const
{
    double width = bounds().width();
    // The epsilon stops float noise from adding a point: 40.0000004 becomes ceil(39.9999994) = 40.
    // The width equals the view's, so nothing scrolls sideways.
    double height = m_text.empty() ? m_font.lineHeight() : std::ceil(layout().height() - 1e-6);
    // A text that ends with a line break shows an empty line after it for the caret.
    if (!m_text.empty() && m_text.back() == '\n')
        height += m_font.lineHeight();
    return { width, height + 2 * kTextInset };
}

Rect TextView::caretRectForByte(std::size_t byteOffset) const
{
    // With no text the layout is not consulted; the caret is a 1-point-wide line at the origin.
    if (m_text.empty())
        return Rect(0, 0, 1, m_font.lineHeight());
    return layout().caretRect(m_text, byteOffset);
}

std::vector<Rect> TextView::selectionRectsForBytes(std::size_t startByte, std::size_t endByte) const
{
    const double shown = bounds().height();
    const double top = bounds().minY() - kTextInset;
    // Rects are asked only for one view height above and below the visible part, so a long
    // selection does not lay out the whole text.
    return layout().selectionRects(m_text, startByte, endByte, top - shown, top + 2 * shown);
}

std::size_t TextView::byteOffsetAtTextPoint(Point point) const
{
    // An empty text has only offset 0.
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
    const Size before = bounds().size;
    ScrollView::setFrame(frame);
    // A width change rewraps every line; a change of height alone changes no line.
    if (bounds().width() != before.width)
        markTextChanged(0, kBelowEverything);
    updateContentSize();
    // The line typed in stays in sight when the view is laid out again.
    if (isFirstResponder() && !(bounds().size == before))
        scrollCaretToVisible();
}

void TextView::contentOffsetDidChange()
{
    // The base class updates the offset first; shaping then uses the new bounds.
    ScrollView::contentOffsetDidChange();
    if (m_text.empty())
        return;
    // What scrolls into view is shaped now, so that the height scrolling runs against
    // holds the lines shown rather than their estimate.
    const double top = bounds().minY() - kTextInset;
    layout().shapeBetween(m_text, top, top + bounds().height());
    const Size size = contentSizeForText();
    // The content size is set only when the shaped height moved it.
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
    // At least one line tall, so an empty range at a line's end still shows that line.
    bottom = std::max(bottom, top + m_font.lineHeight());
    scrollTextSpanToVisible(top, bottom);
}

void TextView::scrollCaretToVisible()
{
    if (!isScrollEnabled())
        return;
    // The head is the end that moves while extending, so the scrolling follows it.
    const Rect caret = caretRectForByte(byteOffset(selectionHead()));
    scrollTextSpanToVisible(caret.minY(), std::max(caret.maxY(), caret.minY() + m_font.lineHeight()));
}

void TextView::scrollTextSpanToVisible(double top, double bottom)
{
    // The span with the inset on both sides, so the first and last lines show whole, in
    // the part of the view above what covers its bottom.
    const double from = top, to = bottom + 2 * kTextInset;
    const double shown = std::max(0.0, bounds().height() - coveredBottom());
    double y = contentOffset().y;
    // Scrolls as little as possible: down until the bottom shows, then up if the top would be
    // hidden, so the top wins when the span is taller than the view. Example: shown 200, offset 0,
    // to 536 gives y 336.
    if (to > y + shown)
        y = to - shown;
    if (from < y)
        y = from;
    // Clamped between the top inset and the furthest offset; when the content is shorter than the
    // view both limits are the top inset.
    y = std::clamp(y, -contentInset().top, std::max(-contentInset().top, maximumContentOffset().y));
    setContentOffset({ contentOffset().x, y });
}

void TextView::setCoveredBottom(double height)
{
    // A negative height counts as 0, and an unchanged one does nothing.
    height = std::max(0.0, height);
    if (height == coveredBottom())
        return;
    EdgeInsets insets = contentInset();
    insets.bottom = height;
    setContentInset(insets);
    // What scrolled past the end for a cover no longer there comes back.
    const double limit = std::max(-insets.top, maximumContentOffset().y);
    // A smaller cover shrinks the scroll range, so an offset past the new limit is pulled back.
    if (contentOffset().y > limit)
        setContentOffset({ contentOffset().x, limit });
    if (isFirstResponder())
        scrollCaretToVisible();
}

std::size_t TextView::selectionHead() const
{
    // The head is the end away from the anchor. Example: {4,3} with anchor 4 has head 7; with
    // anchor 7 (not the location) it has head 4.
    return m_selection.length && m_anchor == m_selection.location ? m_selection.end() : m_selection.location;
}

void TextView::moveCaret(CaretMove move, SelectionChange change)
{
    const std::size_t head = selectionHead();
    const bool sideways = move == CaretMove::CharacterBackward || move == CaretMove::CharacterForward;
    const bool vertical
        = move == CaretMove::LineUp || move == CaretMove::LineDown || move == CaretMove::PageUp || move == CaretMove::PageDown;
    std::size_t to = head;
    // Collapsing a selection sideways does not move by a character; the caret lands on the edge in
    // the key's direction.
    if (sideways && change == SelectionChange::Collapse && m_selection.length) {
        // Left and Right put the caret at the selection's edge on their side.
        to = move == CaretMove::CharacterBackward ? m_selection.location : m_selection.end();
    } else {
        to = caretAfter(move, head);
    }
    // Extending keeps the existing anchor, or the head when nothing is selected yet; any other
    // change collapses to the new caret. Example: caret 5 with Extend backward gives to 4 and
    // anchor 5, so {4,1} with head 4.
    const std::size_t anchor = change == SelectionChange::Extend ? (m_selection.length ? m_anchor : head) : to;
    // Set only around the call, so setSelectedRange keeps the goal x for vertical moves alone.
    m_keepsGoal = vertical;
    setSelectedRange({ std::min(anchor, to), std::max(anchor, to) - std::min(anchor, to) });
    m_keepsGoal = false;
    // Restored after setSelectedRange, which set the anchor to the range's start.
    m_anchor = anchor;
    if (!vertical)
        m_goalX.reset();
}

bool TextView::deleteWord(CaretMove direction)
{
    TextRange range = m_selection;
    // With nothing selected, the word stop in the given direction gives the range; a selection is
    // deleted as it stands.
    if (range.length == 0) {
        const std::size_t head = selectionHead();
        const std::size_t to = wordStop(head, direction == CaretMove::WordForward);
        range = { std::min(head, to), std::max(head, to) - std::min(head, to) };
    }
    if (range.length == 0)
        return false;
    // A word's deletion is an undo step of its own, apart from the typing around it.
    closeTypingGroup();
    // replaceRange opens a typing run; the second close ends it, so no later key joins this
    // deletion.
    const bool changed = replaceRange(range, {});
    closeTypingGroup();
    return changed;
}

std::size_t TextView::caretAfter(CaretMove move, std::size_t head)
{
    switch (move) {
    case CaretMove::CharacterBackward:
        return characterStop(head, false);
    case CaretMove::CharacterForward:
        return characterStop(head, true);
    case CaretMove::WordBackward:
        return wordStop(head, false);
    case CaretMove::WordForward:
        return wordStop(head, true);
    case CaretMove::LineStart:
    case CaretMove::LineEnd: {
        const auto line = layout().shownLine(m_text, byteOffset(head));
        if (move == CaretMove::LineStart)
            return m_layout->unitOffsetOfByte(m_text, line.start);
        const std::size_t end = m_layout->unitOffsetOfByte(m_text, line.end);
        // A wrapped line's end is before its last character: after it the caret would
        // stand at the start of the next line.
        return line.wrapsOn ? characterStop(end, false) : end;
    }
    case CaretMove::LineUp:
    case CaretMove::LineDown:
        return lineStop(head, move == CaretMove::LineUp ? -1 : 1);
    case CaretMove::PageUp:
    case CaretMove::PageDown: {
        // A page is what the view shows less a line, kept in sight for the reader; the
        // view scrolls by as much as the caret moves.
        const double shown = bounds().height() - coveredBottom() - 2 * kTextInset;
        // A page is the visible text height less one line, and never less than one line.
        const double page = std::max(m_font.lineHeight(), shown - m_font.lineHeight());
        const double delta = move == CaretMove::PageUp ? -page : page;
        if (isScrollEnabled()) {
            const double limit = std::max(-contentInset().top, maximumContentOffset().y);
            // The view scrolls, clamped to its range, before the caret moves by the same page
            // height.
            setContentOffset({ contentOffset().x, std::clamp(contentOffset().y + delta, -contentInset().top, limit) });
        }
        return lineStop(head, delta);
    }
    case CaretMove::DocumentStart:
        return 0;
    case CaretMove::DocumentEnd:
        return length();
    }
    // Reached only for a value outside the listed moves.
    return head;
}

std::size_t TextView::characterStop(std::size_t head, bool forward)
{
    const std::size_t byte = byteOffset(head);
    // The byte where the caret's line starts; the line runs to the next line feed or the text's
    // end.
    const std::size_t start = m_layout->paragraphOfByte(byte).second;
    const std::size_t end = std::min(m_text.find('\n', start), m_text.size());
    const std::size_t base = m_layout->unitOffsetOfByte(m_text, start);
    const std::string_view line = std::string_view(m_text).substr(start, end - start);
    if (forward) {
        // Stops are asked in line-local units, then shifted back by the line's base offset.
        if (auto stop = textediting::nextCharacterStop(line, head - base))
            return base + *stop;
        // Over the line feed, to the start of the next line.
        return end < m_text.size() ? head + 1 : head;
    }
    if (auto stop = textediting::previousCharacterStop(line, head - base))
        return base + *stop;
    // At a line's start, one unit back crosses the line feed onto the previous line's end; at the
    // text's start the caret stays.
    return start > 0 ? head - 1 : head;
}

std::size_t TextView::wordStop(std::size_t head, bool forward)
{
    // From line to line until a word's edge is found, or the text ends.
    std::size_t byte = byteOffset(head);
    while (true) {
        const std::size_t start = m_layout->paragraphOfByte(byte).second;
        const std::size_t end = std::min(m_text.find('\n', start), m_text.size());
        const std::size_t base = m_layout->unitOffsetOfByte(m_text, start);
        const std::size_t local = m_layout->unitOffsetOfByte(m_text, byte) - base;
        const std::string_view line = std::string_view(m_text).substr(start, end - start);
        if (forward) {
            if (auto stop = textediting::nextWordEnd(line, local))
                return base + *stop;
            if (end >= m_text.size())
                return length();
            // Moves to the first byte of the next line, where the local offset is 0, so the next
            // line is searched from its start.
            byte = end + 1;
        } else {
            if (auto stop = textediting::previousWordStart(line, local))
                return base + *stop;
            if (start == 0)
                return 0;
            // The preceding line feed's byte, whose local offset in the previous line is that
            // line's length, so the whole previous line is searched.
            byte = start - 1;
        }
    }
}

std::size_t TextView::lineStop(std::size_t head, double deltaY)
{
    const std::size_t byte = byteOffset(head);
    const Rect caret = caretRectForByte(byte);
    if (!m_goalX)
        m_goalX = caret.minX();
    double y = 0;
    // Up and Down pass exactly 1 or -1; page moves pass the page height instead.
    if (deltaY == -1 || deltaY == 1) {
        // The first line's Up goes to the text's start, the last line's Down to its end.
        const auto line = layout().shownLine(m_text, byte);
        if (deltaY < 0 && line.start == 0)
            return 0;
        if (deltaY > 0 && line.end >= m_text.size())
            return length();
        // Half a point beyond the caret's line lands inside the neighbouring line.
        y = deltaY < 0 ? caret.minY() - 0.5 : caret.maxY() + 0.5;
    } else {
        // Pages move from the caret's middle; past the top goes to the start and past the laid-out
        // height goes to the end.
        y = caret.midY() + deltaY;
        if (y < 0)
            return 0;
        if (y >= layout().height())
            return length();
    }
    // The goal x keeps the column across short lines: moving down past a short line and on to a
    // long one returns to the starting x.
    return m_layout->unitOffsetOfByte(m_text, byteOffsetAtTextPoint({ *m_goalX, y }));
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
    // A view that is not editable refuses every change before the delegate is asked.
    if (!m_editable)
        return false;
    range = clampRange(range);
    if (auto d = delegate()) {
        if (auto answer = d->textView_shouldChangeTextInRange_replacementText(*this, range, string); answer && !*answer)
            return false;
    }
    // Every change through replaceRange counts as typing; performAction and deleteWord close the
    // run around their edits to keep them apart.
    applyEdit(range, string, true);
    if (auto d = delegate())
        d->textViewDidChange(*this);
    return true;
}

std::pair<double, double> TextView::replaceBytes(std::size_t from, std::size_t removed, const std::string& replacement)
{
    // Paragraph positions of both ends are taken before the text changes, so the log describes the
    // replaced span in the old text.
    const auto [paragraph, start] = m_layout->paragraphOfByte(from);
    const auto [endParagraph, endStart] = m_layout->paragraphOfByte(from + removed);
    m_replacements.push_back(
        { ++m_replacementCount, from, removed, replacement, paragraph, from - start, endParagraph, from + removed - endStart });
    if (m_replacements.size() > kChangesRemembered)
        m_replacements.pop_front();
    m_text.replace(from, removed, replacement);
    // The layout reports the vertical span it relaid out.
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
        // The undo action holds the view weakly, so the undo manager does not keep the view alive.
        std::weak_ptr<TextView> weak = sharedAs<TextView>();
        // The run is shared with the undo action and still filled in by later keys, so one undo
        // reverts the whole run.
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
        // Deletion within what the run inserted trims that text. Example: the run inserted "abc";
        // a backspace removing 1 byte leaves "ab", and typing "d" then makes "abd". A deletion
        // reaching further back records a new Edit with the removed text.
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
    // When the height stayed the same, the text below is where it was; otherwise everything below
    // the edit is marked.
    markTextChanged(top, layout().height() == heightBefore ? bottom : kBelowEverything);
    m_selection = { range.location + text::utf16Length(replacement), 0 };
    m_anchor = m_selection.location;
    m_goalX.reset();
    markSelectionLines(m_selection);
    // Where the next key must edit for the run to continue.
    if (typing)
        m_typingCaret = m_selection.location;
    updateContentSize();
    setNeedsDisplay();
}

void TextView::replay(const std::shared_ptr<EditRun>& run, bool forward, TextRange selection)
{
    // Whatever replays the run is undone or redone by replaying it the other way.
    std::weak_ptr<TextView> weak = sharedAs<TextView>();
    // The inverse is registered first, capturing the selection as it is now, so undoing a replay
    // redoes it and back to this selection.
    m_undoManager->registerUndo(weak, [weak, run, forward, present = m_selection] {
        if (auto self = weak.lock())
            self->replay(run, !forward, present);
    });
    // A replay ends any typing run, so the next key opens a new undo group.
    m_typingCaret.reset();
    m_typingRun.reset();
    auto apply = [this](const Edit& edit, const std::string& from, const std::string& to) {
        // Each edit's unit location is converted against the text as it stands at that step, which
        // is why the edits are applied in order forward and in reverse backward.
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
    m_anchor = m_selection.location;
    m_goalX.reset();
    markTextChanged(0, kBelowEverything);
    updateContentSize();
    setNeedsDisplay();
    if (auto d = delegate())
        d->textViewDidChange(*this);
}

void TextView::closeTypingGroup()
{
    // Nothing to close when no typing run is open.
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
    // Unlike TextField, no control actions are sent; the delegate alone hears of the change.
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
    // Closed once the delegate agreed, so the typing run ends before editing does.
    closeTypingGroup();
    if (!ScrollView::resignFirstResponder())
        return false;
    if (auto d = delegate())
        d->textViewDidEndEditing(*this);
    return true;
}

bool TextView::canPerformAction_withSender(const std::string& action, Responder* sender)
{
    // A text view always reveals its text, so copy depends only on the selection.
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
        // An undo or redo that cannot be done goes to the base class like any unknown action.
        if (!canPerformAction_withSender(action, sender))
            return ScrollView::performAction(action, sender);
        // Closing the open run first ends its undo group, so undo takes the whole run.
        closeTypingGroup();
        if (action == "undo:")
            m_undoManager->undo();
        else
            m_undoManager->redo();
        scrollCaretToVisible();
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
    // Unlike TextField, the pasted text keeps its line breaks.
    if (action == "paste:")
        replaceRange(m_selection, textediting::pasteboardText().value_or(std::string()));
    closeTypingGroup();
    if (action == "select:")
        setSelectedRange(textediting::wordRange(m_text, m_selection.location));
    if (action == "selectAll:")
        setSelectedRange({ 0, length() });
    // A new selection is scrolled into sight whole; every other action scrolls to the caret.
    if (action == "select:" || action == "selectAll:")
        scrollRangeToVisible(m_selection);
    else
        scrollCaretToVisible();
    setNeedsDisplay();
    return true;
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Read before the base call, which handles the end of the drag; only a touch that did not
    // scroll starts editing.
    bool wasDragging = isDragging();
    ScrollView::touchesEnded(touches, event);
    if (!wasDragging && m_editable)
        becomeFirstResponder();
}

}
