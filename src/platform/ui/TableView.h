#pragma once

// TableView: a scrolling list of rows in sections. The data source says how many sections
// and rows there are and makes the cell of each row; the delegate sizes rows, headers and
// footers, hears selections and decides about editing. Only the rows in view have cells:
// a cell that scrolls away goes back to a pool by its reuse identifier, from which the
// data source takes it again (dequeueReusableCellWithIdentifier). Cells are laid out on
// the next layout pass after a change (reloadData, an update, scrolling, a new size).
//
// A plain table runs its rows edge to edge with headers as bars; a grouped table shows
// each section as a rounded group inset from the sides with titles above and below it.
//
// A tap on a row (on its cell or anything in it that does not take touches itself)
// highlights the row while the finger is down and selects it when the finger lifts, if
// the delegate lets it; a finger that moves scrolls instead. Selecting or deselecting from
// code tells the delegate nothing. While editing, rows show the editing control of the
// style the delegate asks for; the delete control asks for a confirmation whose button
// commits the deletion through the data source, the insert control commits at once.
//
// Optional messages that change what the table offers are explicit: a question answers
// nothing when the delegate or data source does not ask it, and the data source says
// which of its editing actions it implements.

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

class Label;
class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle };

class TableViewDataSource {
public:
    // Messages whose presence changes what the table offers.
    enum class Message { commitEditingStyle };

    virtual ~TableViewDataSource() = default;
    virtual int tableView_numberOfRowsInSection(TableView& tableView, int section) = 0;
    virtual std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;

    // Questions: nothing means the data source does not answer; the table then has one
    // section, no titles, and lets every row be edited.
    virtual std::optional<int> numberOfSectionsInTableView(TableView&) { return std::nullopt; }
    virtual std::optional<std::string> tableView_titleForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<std::string> tableView_titleForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<bool> tableView_canEditRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }

    // Only a data source that commits editing gets editing controls on its rows (unless the
    // delegate asks for a style itself).
    virtual bool dataSourceImplements(Message) const { return false; }
    virtual void tableView_commitEditingStyle_forRowAtIndexPath(TableView&, TableViewCellEditingStyle, const IndexPath&) { }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Sizes: nothing means the table's own (rowHeight, a header's view or title, ...).
    virtual std::optional<double> tableView_heightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> tableView_heightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<double> tableView_heightForFooterInSection(TableView&, int) { return std::nullopt; }
    // Views in place of the titles; nothing shows the title, if any.
    virtual std::shared_ptr<View> tableView_viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> tableView_viewForFooterInSection(TableView&, int) { return nullptr; }

    // Every time a row's cell is about to show.
    virtual void tableView_willDisplayCell_forRowAtIndexPath(TableView&, TableViewCell&, const IndexPath&) { }

    // Selection by a tap: the row to select instead, or nothing to refuse the tap.
    virtual std::optional<IndexPath> tableView_willSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) { return indexPath; }
    virtual void tableView_didSelectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual std::optional<IndexPath> tableView_willDeselectRowAtIndexPath(TableView&, const IndexPath& indexPath) { return indexPath; }
    virtual void tableView_didDeselectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual void tableView_accessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) { }

    // Editing: nothing means a delete control on every editable row, indented content and
    // "Delete" on the confirmation.
    virtual std::optional<TableViewCellEditingStyle> tableView_editingStyleForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> tableView_shouldIndentWhileEditingRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<std::string> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return std::nullopt;
    }
};

class TableView : public ScrollView {
public:
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    static std::shared_ptr<TableView> create(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return m_style; }

    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(Color color);
    // Fills the table behind its rows, in place of the background colour.
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Views above the first section and below the last.
    const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View> view);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }

    // Forgets every cell and asks the data source again from the start; the selection
    // goes.
    void reloadData();
    int numberOfSections() const { return static_cast<int>(m_sections.size()); }
    int numberOfRowsInSection(int section) const;

    // Cells.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The cell that shows the row now; nothing for a row out of view.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    // The views shown for section titles or given by the delegate; nothing when the
    // section shows none or is out of view.
    std::shared_ptr<View> headerViewForSection(int section) const;
    std::shared_ptr<View> footerViewForSection(int section) const;

    // Geometry, in content coordinates.
    Rect rectForSection(int section) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForFooterInSection(int section) const;
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;

    // Selection from code: the delegate hears nothing.
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath_animated_scrollPosition(
        const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath_animated(const IndexPath& indexPath, bool animated);
    void scrollToRowAtIndexPath_atScrollPosition_animated(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // Editing.
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    // Changes of the data: between beginUpdates and endUpdates the changes are gathered
    // and applied together (deletions by the old paths, insertions by the new); outside
    // such a block each applies at once. When the data source's counts afterwards do not
    // match the changes, the change is logged and the table reloads.
    void beginUpdates();
    void endUpdates();
    void insertSections(const std::set<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::set<int>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::set<int>& sections, TableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void moveRowAtIndexPath_toIndexPath(const IndexPath& from, const IndexPath& to);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    // Sent by the table's cells.
    void accessoryButtonTappedInCell(TableViewCell& cell);
    void editingControlTappedInCell(TableViewCell& cell);
    void deleteConfirmedInCell(TableViewCell& cell);

    // How far a grouped table's rows stand in from its sides at its present width.
    double groupedInset() const;
    static constexpr double kDefaultRowHeight = 44;
    // A finger that moves further than this before it lifts scrolls instead of selecting.
    static constexpr double kTapSlop = 10;

protected:
    void contentOffsetDidChange() override;

private:
    struct SectionGeometry {
        double top { 0 };
        double headerHeight { 0 };
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        double footerTop { 0 };
        double footerHeight { 0 };
        double bottom { 0 };
    };
    struct PendingUpdates {
        std::set<int> insertedSections;
        std::set<int> deletedSections;
        std::set<int> reloadedSections;
        std::vector<IndexPath> insertedRows;
        std::vector<IndexPath> deletedRows;
        std::vector<IndexPath> reloadedRows;
        std::vector<std::pair<IndexPath, IndexPath>> movedRows;
    };

    void loadData();
    void loadSectionViews();
    void computeGeometry();
    double headerHeight(int section, const std::optional<std::string>& title);
    double footerHeight(int section, const std::optional<std::string>& title);
    bool isValid(const IndexPath& indexPath) const;
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& indexPath);
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    void prepareCell(TableViewCell& cell, const IndexPath& indexPath);
    void layoutCells(const Rect& visible);
    void layoutSectionViews(const Rect& visible);
    std::shared_ptr<View> makeTitleView(const std::string& title, bool header, double height);
    void dropAllViews();
    void applyUpdates(PendingUpdates updates);
    void updateNow();
    std::optional<IndexPath> rowOfTouch(const Touch& touch) const;
    void selectByTap(const IndexPath& indexPath);
    void hideDeleteConfirmation();

    TableViewStyle m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    double m_rowHeight { kDefaultRowHeight };
    double m_sectionHeaderHeight;
    double m_sectionFooterHeight;
    TableViewCellSeparatorStyle m_separatorStyle { TableViewCellSeparatorStyle::SingleLine };
    Color m_separatorColor;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    bool m_allowsSelection { true };
    bool m_allowsSelectionDuringEditing { false };
    bool m_editing { false };

    bool m_loaded { false };
    std::vector<SectionGeometry> m_sections;
    std::vector<std::optional<std::string>> m_headerTitles;
    std::vector<std::optional<std::string>> m_footerTitles;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visibleCells;
    std::map<int, std::shared_ptr<View>> m_headerViews;
    std::map<int, std::shared_ptr<View>> m_footerViews;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reusableCells;
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_confirmingDelete;
    double m_laidOutWidth { -1 };

    int m_updateDepth { 0 };
    PendingUpdates m_pending;

    // The row a finger went down on, until it lifts or moves away.
    std::optional<IndexPath> m_pressedRow;
    Point m_pressStart;
};

}
