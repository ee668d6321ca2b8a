// The table's selection and editing: taps that highlight and select rows, selection and
// scrolling from code, and the editing controls with their delete confirmation.

#include "platform/ui/TableView.h"

#include "platform/ui/Event.h"

#include <algorithm>
#include <cmath>

namespace platform {

// ---- Selection ----

void TableView::selectRowAtIndexPath_animated_scrollPosition(
    const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position)
{
    // A null path deselects whatever row is selected.
    if (!indexPath) {
        if (m_selected)
            deselectRowAtIndexPath_animated(*m_selected, animated);
        return;
    }
    // An invalid path is ignored, and the old selection stays.
    if (!isValid(*indexPath))
        return;
    // The old row is unmarked only if it has a cell; the selection itself is kept by path, even
    // for a row without a cell.
    if (m_selected && *m_selected != *indexPath) {
        if (auto old = cellForRowAtIndexPath(*m_selected))
            old->setSelected(false, animated);
    }
    m_selected = indexPath;
    if (auto cell = cellForRowAtIndexPath(*indexPath))
        cell->setSelected(true, animated);
    // With None nothing scrolls here at all, although scrollToRow with None would scroll the row
    // into view.
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath_atScrollPosition_animated(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath_animated(const IndexPath& indexPath, bool animated)
{
    if (m_selected != indexPath)
        return;
    m_selected.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath_atScrollPosition_animated(
    const IndexPath& indexPath, TableViewScrollPosition position, bool animated)
{
    if (!isValid(indexPath))
        return;
    Rect row = rectForRowAtIndexPath(indexPath);
    Rect view = bounds();
    double y = view.minY();
    // y becomes the new top edge of the visible area.
    switch (position) {
    case TableViewScrollPosition::Top:
        y = row.minY();
        break;
    case TableViewScrollPosition::Middle:
        y = row.midY() - view.height() / 2;
        break;
    case TableViewScrollPosition::Bottom:
        y = row.maxY() - view.height();
        break;
    case TableViewScrollPosition::None:
        // None scrolls only as far as needed: a view of 0–400 with a row of 380–440 gives 40. When
        // the row is taller than the view its top wins: a row of 100–600 first gives 200, then
        // 100.
        if (row.maxY() > view.maxY())
            y = row.maxY() - view.height();
        if (row.minY() < y)
            y = row.minY();
        break;
    }
    // The lower bound is the negative top inset. The max keeps the upper bound from dropping below
    // it when the content is shorter than the view, because std::clamp needs lo ≤ hi.
    y = std::clamp(y, -contentInset().top, std::max(-contentInset().top, maximumContentOffset().y));
    setContentOffset(Point { contentOffset().x, y }, animated);
}

std::optional<IndexPath> TableView::rowOfTouch(const Touch& touch) const
{
    // Walks up from the touched view to the table. Only a cell that is a direct subview of this
    // table counts, so cells of a table nested inside one of its rows are skipped.
    for (auto view = touch.view(); view && view.get() != this; view = view->superview()) {
        if (auto cell = std::dynamic_pointer_cast<TableViewCell>(view); cell && cell->superview().get() == this)
            return indexPathForCell(*cell);
    }
    return std::nullopt;
}

void TableView::touchesBegan(const TouchSet& touches, const Event& event)
{
    ScrollView::touchesBegan(touches, event);
    m_pressedRow.reset();
    if (m_confirmingDelete) {
        // A touch anywhere else in the table takes the confirmation back.
        hideDeleteConfirmation();
        return;
    }
    bool allowed = m_editing ? m_allowsSelectionDuringEditing : m_allowsSelection;
    // A row can be pressed only when selection is allowed in the current mode and exactly one
    // touch is down.
    if (!allowed || touches.size() != 1)
        return;
    auto row = rowOfTouch(*touches.front());
    if (!row)
        return;
    m_pressedRow = row;
    // The press point is taken with locationInView(nullptr), the same as the point compared
    // against it in touchesMoved.
    m_pressStart = touches.front()->locationInView(nullptr);
    if (auto cell = cellForRowAtIndexPath(*row))
        cell->setHighlighted(true);
}

void TableView::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (m_pressedRow && !touches.empty()) {
        Point now = touches.front()->locationInView(nullptr);
        // While the finger stays within kTapSlop of where it went down, the row stays pressed and
        // the scroll view is not told of the move. Once it goes past, the press is dropped and
        // scrolling takes over.
        if (std::hypot(now.x - m_pressStart.x, now.y - m_pressStart.y) <= kTapSlop)
            return;
        if (auto cell = cellForRowAtIndexPath(*m_pressedRow))
            cell->setHighlighted(false);
        m_pressedRow.reset();
    }
    ScrollView::touchesMoved(touches, event);
}

void TableView::touchesEnded(const TouchSet& touches, const Event& event)
{
    // The delegate may let the table go while it hears of the selection.
    auto keepAlive = sharedAs<TableView>();
    ScrollView::touchesEnded(touches, event);
    if (!m_pressedRow)
        return;
    IndexPath row = *m_pressedRow;
    m_pressedRow.reset();
    // The highlight is cleared first. The row is then checked again before selecting, since it may
    // no longer be valid when the touch ends.
    if (auto cell = cellForRowAtIndexPath(row))
        cell->setHighlighted(false);
    if (isValid(row))
        selectByTap(row);
}

void TableView::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (m_pressedRow) {
        // A cancelled touch clears the press without selecting anything.
        if (auto cell = cellForRowAtIndexPath(*m_pressedRow))
            cell->setHighlighted(false);
        m_pressedRow.reset();
    }
    ScrollView::touchesCancelled(touches, event);
}

void TableView::selectByTap(const IndexPath& indexPath)
{
    auto d = delegate();
    // The delegate may send the selection to another row or return none to refuse it; with no
    // delegate the tapped row is used. Tapping the row that is already selected still sends
    // did-select.
    std::optional<IndexPath> target = d ? d->tableView_willSelectRowAtIndexPath(*this, indexPath) : indexPath;
    if (!target || !isValid(*target))
        return;
    // One row is selected at a time: the old one goes whatever the delegate answers, and
    // hears of it when the delegate lets it.
    if (m_selected && *m_selected != *target) {
        IndexPath old = *m_selected;
        std::optional<IndexPath> leaving = d ? d->tableView_willDeselectRowAtIndexPath(*this, old) : old;
        // The old row is deselected without animation. Did-deselect gets the path that
        // will-deselect returned, which may differ from the old one.
        deselectRowAtIndexPath_animated(old, false);
        if (d && leaving)
            d->tableView_didDeselectRowAtIndexPath(*this, *leaving);
    }
    m_selected = target;
    if (auto cell = cellForRowAtIndexPath(*target))
        cell->setSelected(true);
    if (d)
        d->tableView_didSelectRowAtIndexPath(*this, *target);
}

// ---- Editing ----

void TableView::setEditing(bool editing, bool)
{
    // Setting the same mode does nothing, and the animated flag is never used.
    if (m_editing == editing)
        return;
    m_editing = editing;
    hideDeleteConfirmation();
    // Each visible cell is prepared again for its path so that it matches the new mode.
    for (auto& [path, cell] : m_visibleCells)
        prepareCell(*cell, path);
    setNeedsLayout();
}

void TableView::hideDeleteConfirmation()
{
    if (!m_confirmingDelete)
        return;
    // The cell is looked up before the path is cleared; if the row has no cell, only the state is
    // cleared.
    auto cell = cellForRowAtIndexPath(*m_confirmingDelete);
    m_confirmingDelete.reset();
    if (cell)
        cell->hideDeleteConfirmation();
}

void TableView::accessoryButtonTappedInCell(TableViewCell& cell)
{
    // A cell that no longer has a row in the table is ignored.
    auto path = indexPathForCell(cell);
    if (!path)
        return;
    if (auto d = delegate())
        d->tableView_accessoryButtonTappedForRowWithIndexPath(*this, *path);
}

void TableView::editingControlTappedInCell(TableViewCell& cell)
{
    auto path = indexPathForCell(cell);
    if (!path || !m_editing)
        return;
    auto source = dataSource();
    switch (cell.editingStyle()) {
    case TableViewCellEditingStyle::Delete: {
        // Tapping the control of the row already asking for confirmation takes the confirmation
        // back; tapping another row's control moves it there.
        bool same = m_confirmingDelete == *path;
        hideDeleteConfirmation();
        if (same)
            return;
        auto d = delegate();
        // The button title falls back to "Delete" when there is no delegate or the delegate gives
        // no title.
        std::string title
            = (d ? d->tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(*this, *path) : std::nullopt).value_or("Delete");
        m_confirmingDelete = path;
        cell.showDeleteConfirmation(title);
        break;
    }
    case TableViewCellEditingStyle::Insert:
        hideDeleteConfirmation();
        // Insert commits at once, with no confirmation, and only if the data source handles the
        // commit message.
        if (source && source->dataSourceImplements(TableViewDataSource::Message::commitEditingStyle))
            source->tableView_commitEditingStyle_forRowAtIndexPath(*this, TableViewCellEditingStyle::Insert, *path);
        break;
    case TableViewCellEditingStyle::None:
        break;
    }
}

void TableView::deleteConfirmedInCell(TableViewCell& cell)
{
    // Keeps the table alive through the data source's commit. The confirmation is hidden even when
    // the cell no longer has a row.
    auto keepAlive = sharedAs<TableView>();
    auto path = indexPathForCell(cell);
    hideDeleteConfirmation();
    if (!path)
        return;
    auto source = dataSource();
    if (source && source->dataSourceImplements(TableViewDataSource::Message::commitEditingStyle))
        source->tableView_commitEditingStyle_forRowAtIndexPath(*this, TableViewCellEditingStyle::Delete, *path);
}

}
