// Changes of the table's data applied together: rows and sections inserted, deleted,
// moved and reloaded, checked against what the data source now says.

#include "platform/ui/TableView.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <map>
#include <set>

namespace platform {

// ---- Updates ----

void TableView::beginUpdates()
{
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0)
        updateNow();
}

void TableView::updateNow()
{
    if (m_updateDepth > 0)
        return;
    PendingUpdates updates = std::move(m_pending);
    m_pending = PendingUpdates {};
    applyUpdates(std::move(updates));
}

void TableView::insertSections(const std::set<int>& sections, TableViewRowAnimation)
{
    m_pending.insertedSections.insert(sections.begin(), sections.end());
    updateNow();
}

void TableView::deleteSections(const std::set<int>& sections, TableViewRowAnimation)
{
    m_pending.deletedSections.insert(sections.begin(), sections.end());
    updateNow();
}

void TableView::reloadSections(const std::set<int>& sections, TableViewRowAnimation)
{
    m_pending.reloadedSections.insert(sections.begin(), sections.end());
    updateNow();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    m_pending.insertedRows.insert(m_pending.insertedRows.end(), indexPaths.begin(), indexPaths.end());
    updateNow();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    m_pending.deletedRows.insert(m_pending.deletedRows.end(), indexPaths.begin(), indexPaths.end());
    updateNow();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    m_pending.reloadedRows.insert(m_pending.reloadedRows.end(), indexPaths.begin(), indexPaths.end());
    updateNow();
}

void TableView::moveRowAtIndexPath_toIndexPath(const IndexPath& from, const IndexPath& to)
{
    m_pending.movedRows.emplace_back(from, to);
    updateNow();
}

namespace {

// A row after an update: the path it had before (none when it is new), and whether its
// cell is made again.
struct UpdatedRowSlot {
    std::optional<IndexPath> old;
    bool reload { false };
};

// Puts the inserted rows (no old path) and the moved ones at their new paths, in
// ascending order; false when a path lies outside the table.
bool placeIncomingRows(std::vector<std::vector<UpdatedRowSlot>>& sections, const std::vector<IndexPath>& insertedRows,
    const std::vector<std::pair<IndexPath, IndexPath>>& movedRows)
{
    std::vector<std::pair<IndexPath, std::optional<IndexPath>>> incoming;
    incoming.reserve(insertedRows.size() + movedRows.size());
    for (const auto& path : insertedRows)
        incoming.emplace_back(path, std::nullopt);
    for (const auto& [from, to] : movedRows)
        incoming.emplace_back(to, from);
    std::sort(incoming.begin(), incoming.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [path, from] : incoming) {
        if (path.section < 0 || static_cast<std::size_t>(path.section) >= sections.size())
            return false;
        auto& rows = sections[static_cast<std::size_t>(path.section)];
        if (path.row < 0 || static_cast<std::size_t>(path.row) > rows.size())
            return false;
        rows.insert(rows.begin() + path.row, UpdatedRowSlot { from, false });
    }
    return true;
}

}

// The changes are replayed on the old rows: whole sections go, then rows (by their old
// paths), then new sections and rows come in at their new paths, each list in ascending
// order. What is left must be what the data source now says.
void TableView::applyUpdates(PendingUpdates updates)
{
    if (!m_loaded)
        return;
    using Slot = UpdatedRowSlot;
    // A reloaded section goes and comes back with new rows (reloading is not combined with
    // other changes of sections).
    for (int s : updates.reloadedSections) {
        updates.deletedSections.insert(s);
        updates.insertedSections.insert(s);
    }
    std::set<IndexPath> removed(updates.deletedRows.begin(), updates.deletedRows.end());
    std::set<IndexPath> reloaded(updates.reloadedRows.begin(), updates.reloadedRows.end());
    for (auto& [from, to] : updates.movedRows)
        removed.insert(from);

    std::vector<std::vector<Slot>> sections;
    for (int s = 0; s < numberOfSections(); ++s) {
        if (updates.deletedSections.count(s))
            continue;
        std::vector<Slot> rows;
        for (int r = 0; r < numberOfRowsInSection(s); ++r) {
            IndexPath path { s, r };
            if (removed.count(path))
                continue;
            rows.push_back(Slot { path, reloaded.count(path) > 0 });
        }
        sections.push_back(std::move(rows));
    }

    bool valid = true;
    for (int s : updates.insertedSections) {
        if (s < 0 || static_cast<std::size_t>(s) > sections.size()) {
            valid = false;
            break;
        }
        sections.insert(sections.begin() + s, std::vector<Slot> {});
    }
    auto source = dataSource();
    int sectionCount = source ? std::max(0, source->numberOfSectionsInTableView(*this).value_or(1)) : 0;
    // A section that comes in, or is reloaded, has new rows only, as many as the source says.
    auto freshRows = [&](int section) {
        int count = section < sectionCount ? std::max(0, source->tableView_numberOfRowsInSection(*this, section)) : 0;
        return std::vector<Slot>(static_cast<std::size_t>(count));
    };
    valid = valid && placeIncomingRows(sections, updates.insertedRows, updates.movedRows);
    if (valid) {
        for (int s : updates.insertedSections)
            sections[static_cast<std::size_t>(s)] = freshRows(s);
    }

    if (valid && source) {
        valid = static_cast<std::size_t>(sectionCount) == sections.size();
        for (std::size_t s = 0; valid && s < sections.size(); ++s)
            valid = static_cast<std::size_t>(std::max(0, source->tableView_numberOfRowsInSection(*this, static_cast<int>(s))))
                == sections[s].size();
    }
    if (!valid || !source) {
        log("The table's update does not match its data source; it reloads all of its rows");
        reloadData();
        return;
    }

    // Cells and the selection follow their rows to the new paths.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    std::optional<IndexPath> selected;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        for (std::size_t r = 0; r < sections[s].size(); ++r) {
            const Slot& slot = sections[s][r];
            if (!slot.old)
                continue;
            IndexPath now { static_cast<int>(s), static_cast<int>(r) };
            if (m_selected == *slot.old && !slot.reload)
                selected = now;
            auto it = m_visibleCells.find(*slot.old);
            if (it != m_visibleCells.end() && !slot.reload) {
                moved.emplace(now, it->second);
                m_visibleCells.erase(it);
            }
        }
    }
    for (auto& [path, cell] : m_visibleCells)
        recycle(cell);
    m_visibleCells = std::move(moved);
    m_selected = selected;
    hideDeleteConfirmation();
    m_confirmingDelete.reset();

    m_sections.assign(sections.size(), SectionGeometry {});
    m_headerTitles.assign(sections.size(), std::nullopt);
    m_footerTitles.assign(sections.size(), std::nullopt);
    for (std::size_t s = 0; s < sections.size(); ++s) {
        m_sections[s].rowHeights.assign(sections[s].size(), 0);
        m_headerTitles[s] = source->tableView_titleForHeaderInSection(*this, static_cast<int>(s));
        m_footerTitles[s] = source->tableView_titleForFooterInSection(*this, static_cast<int>(s));
    }
    loadSectionViews();
    computeGeometry();
    setNeedsLayout();
}

}
