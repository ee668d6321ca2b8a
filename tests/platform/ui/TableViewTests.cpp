/*
 * Tests for the table view's geometry, cell reuse, selection, editing, row updates, grouped
 * placement, accessories, and the navigation controller that stacks table screens. ListSource
 * answers as the data source from vectors of strings and counts the cells it creates and the edits
 * committed to it. Recorder answers as the delegate, logs what it is told, and answers a question
 * only when a function for it is set. TableFixture builds a window, a 300 × 300 table, a source
 * and a delegate, connects them and lays the table out. Tests change the source's data, then call
 * reloadData and layoutIfNeeded before they read rows, cells or offsets.
 */
#include "platform/foundation/Log.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Rows of text in sections; counts every cell it makes and every edit committed to it.
class ListSource : public TableViewDataSource {
public:
    // By default there is one section of rows "a", "b" and "c".
    std::vector<std::vector<std::string>> sections { { "a", "b", "c" } };
    // Indexed by section. Sections past the end of the vector have no title.
    std::vector<std::optional<std::string>> headers;
    std::vector<std::optional<std::string>> footers;
    // Nothing: the source does not say how many sections (the table assumes one).
    bool answersSectionCount { true };
    // Decides whether dataSourceImplements reports commitEditingStyle. Without it, rows in editing
    // get no editing style.
    bool commits { false };
    // When unset, the source gives no answer about editing, and the table decides.
    std::function<std::optional<bool>(const IndexPath&)> canEdit;
    // Counts only newly created cells, not reused ones, so tests can tell reuse from creation.
    int cellsMade { 0 };
    // Each committed edit with its style and path, in order.
    std::vector<std::pair<TableViewCellEditingStyle, IndexPath>> committed;

    std::optional<int> numberOfSectionsInTableView(TableView&) override
    {
        // Returning no count makes the table treat the source as having one section.
        if (!answersSectionCount)
            return std::nullopt;
        return static_cast<int>(sections.size());
    }
    int tableView_numberOfRowsInSection(TableView&, int section) override
    {
        // The section is used as an index without a check, so it must be one the source has.
        return static_cast<int>(sections[static_cast<std::size_t>(section)].size());
    }
    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        // A free cell with the same identifier is reused first. A new one is created and counted
        // only when none is free.
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = TableViewCell::create(TableViewCellStyle::Default, "Cell");
            ++cellsMade;
        }
        cell->textLabel()->setText(sections[static_cast<std::size_t>(path.section)][static_cast<std::size_t>(path.row)]);
        return cell;
    }
    std::optional<std::string> tableView_titleForHeaderInSection(TableView&, int section) override
    {
        // A section beyond the vector gets no title.
        return static_cast<std::size_t>(section) < headers.size() ? headers[static_cast<std::size_t>(section)] : std::nullopt;
    }
    std::optional<std::string> tableView_titleForFooterInSection(TableView&, int section) override
    {
        return static_cast<std::size_t>(section) < footers.size() ? footers[static_cast<std::size_t>(section)] : std::nullopt;
    }
    std::optional<bool> tableView_canEditRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        return canEdit ? canEdit(path) : std::nullopt;
    }
    // Reports only commitEditingStyle, and only while commits is set.
    bool dataSourceImplements(Message message) const override { return message == Message::commitEditingStyle && commits; }
    void tableView_commitEditingStyle_forRowAtIndexPath(TableView& table, TableViewCellEditingStyle style, const IndexPath& path) override
    {
        // The model is changed before the table is told. The table's recount then matches the
        // change and needs no full reload.
        committed.emplace_back(style, path);
        auto& rows = sections[static_cast<std::size_t>(path.section)];
        // Delete removes the row. Every other style inserts a "new" row at the given path.
        if (style == TableViewCellEditingStyle::Delete) {
            rows.erase(rows.begin() + path.row);
            table.deleteRowsAtIndexPaths({ path }, TableViewRowAnimation::Fade);
        } else {
            rows.insert(rows.begin() + path.row, "new");
            table.insertRowsAtIndexPaths({ path }, TableViewRowAnimation::Fade);
        }
    }

    // Reads the text of the cell the table holds for the path. A row without a cell reads "(no
    // cell)".
    std::string textAt(TableView& table, IndexPath path)
    {
        auto cell = table.cellForRowAtIndexPath(path);
        return cell ? cell->textLabel()->text() : "(no cell)";
    }
};

// Records what the table tells it; each question is answered by its function when set.
class Recorder : public TableViewDelegate {
public:
    std::vector<std::string> heard;
    // Off by default, so willDisplay calls do not fill the logs of tests that do not look at them.
    bool recordsDisplays { false };
    std::function<std::optional<double>(const IndexPath&)> rowHeight;
    std::function<std::optional<IndexPath>(const IndexPath&)> willSelect;
    std::function<std::optional<TableViewCellEditingStyle>(const IndexPath&)> editingStyle;

    std::optional<double> tableView_heightForRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        return rowHeight ? rowHeight(path) : std::nullopt;
    }
    std::optional<IndexPath> tableView_willSelectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        heard.push_back("willSelect " + path.description());
        // With no function set, the tapped row is allowed as it is. A function may return another
        // path, or none to refuse.
        return willSelect ? willSelect(path) : path;
    }
    void tableView_didSelectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        heard.push_back("didSelect " + path.description());
    }
    void tableView_didDeselectRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        heard.push_back("didDeselect " + path.description());
    }
    void tableView_willDisplayCell_forRowAtIndexPath(TableView&, TableViewCell&, const IndexPath& path) override
    {
        if (recordsDisplays)
            heard.push_back("willDisplay " + path.description());
    }
    void tableView_accessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& path) override
    {
        heard.push_back("accessory " + path.description());
    }
    std::optional<TableViewCellEditingStyle> tableView_editingStyleForRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        return editingStyle ? editingStyle(path) : std::nullopt;
    }

    // Returns what has been heard and empties the log, so each check sees only the calls since the
    // last one.
    std::vector<std::string> take() { return std::exchange(heard, {}); }
};

// A table of 300 x 300 points in a window, with its source and delegate.
struct TableFixture {
    // Members are built in declaration order, so the clock, window, source and delegate exist
    // before this body uses them.
    explicit TableFixture(TableViewStyle style = TableViewStyle::Plain) : table(TableView::create(Rect(0, 0, 300, 300), style))
    {
        window->addSubview(table);
        table->setDataSource(source);
        table->setDelegate(delegate);
        // The first layout creates cells for the rows in view, so tests can ask for cells at once.
        table->layoutIfNeeded();
    }

    std::vector<std::string> visibleTexts()
    {
        std::vector<std::string> texts;
        for (auto& cell : table->visibleCells())
            texts.push_back(cell->textLabel()->text());
        return texts;
    }
    // Taps the middle of a row as a finger would.
    void tapRow(IndexPath path)
    {
        // The row's rectangle is read after layout, so it matches the current offset and data.
        table->layoutIfNeeded();
        Rect row = table->rectForRowAtIndexPath(path);
        // The synthesiser taps in window coordinates, so the row's centre is converted there.
        Point inWindow = table->convertPointToView({ row.midX(), row.midY() }, nullptr);
        TouchSynthesizer(window).tap(inWindow);
    }

    testsupport::VirtualTime time;
    std::shared_ptr<Window> window { std::make_shared<Window>(Rect(0, 0, 400, 400)) };
    std::shared_ptr<ListSource> source { std::make_shared<ListSource>() };
    std::shared_ptr<Recorder> delegate { std::make_shared<Recorder>() };
    std::shared_ptr<TableView> table;
};

}

TEST(TableView, SectionsRowsAndTheirPlaces)
{
    struct Case {
        const char* what;
        TableViewStyle style;
        std::vector<std::vector<std::string>> sections;
        std::vector<std::optional<std::string>> headers;
        bool answersSectionCount;
        std::function<std::optional<double>(const IndexPath&)> rowHeight;
        IndexPath probe;
        Rect expectedRow;
        double contentHeight;
    };
    // Row 1 is 80 points tall. Other rows get no answer and keep the default 44.
    auto tall = [](const IndexPath& path) -> std::optional<double> { return path.row == 1 ? std::optional<double>(80) : std::nullopt; };
    // Worked positions: 2 × 44 = 88; an untitled section adds no header, so 22 + 44 = 66; with the
    // tall row, 44 + 80 = 124; grouped rows are inset to 10..290, and row 1.1 starts at 10 + 44 +
    // 10 + 10 + 44 = 118.
    const Case cases[] = {
        { "plain rows run edge to edge at 44 points", TableViewStyle::Plain, { { "a", "b", "c" } }, {}, true, {}, { 0, 2 },
            Rect(0, 88, 300, 44), 132 },
        { "a source that does not count sections has one", TableViewStyle::Plain, { { "a", "b" }, { "c" } }, {}, false, {}, { 0, 1 },
            Rect(0, 44, 300, 44), 88 },
        { "a titled plain section has a 22-point header, an untitled one none", TableViewStyle::Plain, { { "a" }, { "b" } },
            { "First", std::nullopt }, true, {}, { 1, 0 }, Rect(0, 66, 300, 44), 110 },
        { "the delegate's height wins where it answers", TableViewStyle::Plain, { { "a", "b", "c" } }, {}, true, tall, { 0, 2 },
            Rect(0, 124, 300, 44), 168 },
        { "grouped rows stand in 10 points, untitled sections 10 apart", TableViewStyle::Grouped, { { "a" }, { "b", "c" } }, {}, true, {},
            { 1, 1 }, Rect(10, 10 + 44 + 10 + 10 + 44, 280, 44), 10 + 44 + 10 + 10 + 88 + 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableFixture f(c.style);
        // Each case sets the source before reloading, so the table rereads counts, titles and
        // heights.
        f.source->sections = c.sections;
        f.source->headers = c.headers;
        f.source->answersSectionCount = c.answersSectionCount;
        f.delegate->rowHeight = c.rowHeight;
        f.table->reloadData();
        f.table->layoutIfNeeded();
        // A source that gives no section count yields one section, whatever its data holds.
        EXPECT_EQ(f.table->numberOfSections(), c.answersSectionCount ? static_cast<int>(c.sections.size()) : 1);
        EXPECT_EQ(f.table->rectForRowAtIndexPath(c.probe), c.expectedRow);
        EXPECT_EQ(f.table->contentSize().height, c.contentHeight);
        // The point at the middle of the expected row must map back to the probed path.
        EXPECT_EQ(f.table->indexPathForRowAtPoint({ 150, c.expectedRow.midY() }), c.probe);
        EXPECT_EQ(f.source->textAt(*f.table, c.probe),
            c.sections[static_cast<std::size_t>(c.probe.section)][static_cast<std::size_t>(c.probe.row)]);
    }
}

TEST(TableView, OnlyRowsInViewHaveCellsAndScrolledAwayCellsAreReused)
{
    TableFixture f;
    f.source->sections = { {} };
    // 100 rows at 44 points give 4400 points of content.
    for (int i = 0; i < 100; ++i)
        f.source->sections[0].push_back("row " + std::to_string(i));
    f.table->reloadData();
    f.table->layoutIfNeeded();
    // 300 points show rows 0 to 6 (the seventh only in part).
    EXPECT_EQ(f.visibleTexts().size(), 7u);
    EXPECT_EQ(f.visibleTexts().front(), "row 0");
    // Only the rows in view had cells made.
    EXPECT_EQ(f.source->cellsMade, 7);
    f.delegate->recordsDisplays = true;

    // 44 × 50 = 2200 puts the top of row 50 at the top of the table.
    f.table->setContentOffset({ 0, 44 * 50 });
    f.table->layoutIfNeeded();
    EXPECT_EQ(f.visibleTexts().front(), "row 50");
    EXPECT_EQ(f.visibleTexts().size(), 7u);
    EXPECT_EQ(f.source->cellsMade, 7) << "the rows that came into view took the cells that left";
    // willDisplay is heard once for each of the 7 rows that came into view, starting with row
    // 0.50.
    EXPECT_EQ(f.delegate->heard.front(), "willDisplay 0.50");
    EXPECT_EQ(f.delegate->heard.size(), 7u);
    // Row 0 is out of view now, so the table holds no cell for it.
    EXPECT_FALSE(f.table->cellForRowAtIndexPath({ 0, 0 }));

    // The end of the content stops the offset; the last rows show.
    f.table->scrollToRowAtIndexPath_atScrollPosition_animated({ 0, 99 }, TableViewScrollPosition::Top, false);
    f.table->layoutIfNeeded();
    // The highest offset is 4400 − 300 = 4100. Putting row 99 at the top would need 4356, so the
    // offset stops at 4100.
    EXPECT_EQ(f.table->contentOffset().y, 44 * 100 - 300);
    EXPECT_EQ(f.visibleTexts().back(), "row 99");
}

TEST(TableView, ATapSelectsTheRowTheDelegateAllows)
{
    TableFixture f;
    // The fixture's layout has already made cells for the visible rows.
    auto first = f.table->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(first);

    // While the finger is down the row is highlighted; lifting selects it.
    Rect row = f.table->rectForRowAtIndexPath({ 0, 0 });
    TouchSynthesizer fingers(f.window);
    auto touch = fingers.touchDown({ row.midX(), row.midY() });
    EXPECT_TRUE(first->isHighlighted());
    EXPECT_TRUE(first->textLabel()->isHighlighted()) << "the text turns white on the selection";
    fingers.lift(touch);
    EXPECT_FALSE(first->isHighlighted());
    EXPECT_TRUE(first->isSelected());
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath { 0, 0 }));
    // willSelect comes before didSelect.
    EXPECT_EQ(f.delegate->take(), (std::vector<std::string> { "willSelect 0.0", "didSelect 0.0" }));

    struct Case {
        const char* what;
        std::function<std::optional<IndexPath>(const IndexPath&)> willSelect;
        IndexPath tapped;
        std::optional<IndexPath> selected;
        std::vector<std::string> heard;
    };
    // Moving the selection puts didDeselect for the old row between willSelect and didSelect. A
    // refusal stops after willSelect.
    const Case cases[] = {
        { "another row takes the selection from the first", {}, { 0, 1 }, IndexPath { 0, 1 },
            { "willSelect 0.1", "didDeselect 0.0", "didSelect 0.1" } },
        { "a refused row leaves the selection", [](const IndexPath&) { return std::nullopt; }, { 0, 2 }, IndexPath { 0, 0 },
            { "willSelect 0.2" } },
        { "the delegate may select another row instead",
            [](const IndexPath&) {
                return IndexPath { 0, 2 };
            },
            { 0, 1 }, IndexPath { 0, 2 }, { "willSelect 0.1", "didDeselect 0.0", "didSelect 0.2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from row 0.0 selected. Selecting from code tells the delegate nothing,
        // so the log holds only the tap's calls.
        f.table->selectRowAtIndexPath_animated_scrollPosition(IndexPath { 0, 0 }, false, TableViewScrollPosition::None);
        f.delegate->willSelect = c.willSelect;
        f.tapRow(c.tapped);
        EXPECT_EQ(f.table->indexPathForSelectedRow(), c.selected);
        EXPECT_EQ(f.delegate->take(), c.heard);
        // Only the selected row's cell shows as selected.
        for (auto& cell : f.table->visibleCells())
            EXPECT_EQ(cell->isSelected(), f.table->indexPathForCell(*cell) == c.selected);
    }
    f.delegate->willSelect = {};

    // A cell that takes no touches, a finger that scrolls and a table that allows no
    // selection select nothing; selecting from code tells the delegate nothing.
    f.table->deselectRowAtIndexPath_animated(*f.table->indexPathForSelectedRow(), false);
    // With interaction off on that cell, the tap selects nothing.
    f.table->cellForRowAtIndexPath({ 0, 1 })->setUserInteractionEnabled(false);
    f.tapRow({ 0, 1 });
    // 20 rows make 880 points of content, enough to scroll the 300-point table.
    f.source->sections[0].resize(20, "more");
    f.table->reloadData();
    f.table->layoutIfNeeded();
    // The finger moves 100 points up, so the table scrolls by 100 and the touch selects nothing.
    TouchSynthesizer(f.window).drag({ 150, 200 }, { 150, 100 });
    EXPECT_EQ(f.table->contentOffset().y, 100);
    f.table->setAllowsSelection(false);
    f.tapRow({ 0, 4 });
    // With selection disallowed the tap selects nothing, while selecting from code still works.
    f.table->selectRowAtIndexPath_animated_scrollPosition(IndexPath { 0, 3 }, false, TableViewScrollPosition::None);
    EXPECT_EQ(f.delegate->take(), std::vector<std::string> {});
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath { 0, 3 }));
}

TEST(TableView, SelectingFromCodeScrollsTheRowToTheAskedPosition)
{
    TableFixture f;
    f.source->sections = { std::vector<std::string>(30, "row") };
    f.table->reloadData();
    f.table->layoutIfNeeded();
    struct Case {
        TableViewScrollPosition position;
        int row;
        double offset;
    };
    // Worked offsets: the middle puts row 10's centre, 462, at 150, giving 312. The top gives 3 ×
    // 44 = 132. The bottom puts row 20's bottom, 924, at 300, giving 624. Middle for row 0 would
    // be −128 and stops at 0. Row 29 would be 1148 and stops at 30 × 44 − 300 = 1020.
    const Case cases[] = {
        { TableViewScrollPosition::Middle, 10, 10 * 44 + 22 - 150 },
        { TableViewScrollPosition::Top, 3, 3 * 44 },
        { TableViewScrollPosition::Bottom, 20, 21 * 44 - 300 },
        // Near the ends the content's edge stops it.
        { TableViewScrollPosition::Middle, 0, 0 },
        { TableViewScrollPosition::Middle, 29, 30 * 44 - 300 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        f.table->selectRowAtIndexPath_animated_scrollPosition(IndexPath { 0, c.row }, false, c.position);
        // The offset is checked before layout, so selecting from code sets it at once.
        EXPECT_EQ(f.table->contentOffset().y, c.offset);
        f.table->layoutIfNeeded();
        // After layout the scrolled-to row has a cell, and that cell shows as selected.
        auto cell = f.table->cellForRowAtIndexPath({ 0, c.row });
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->isSelected());
    }
}

TEST(TableView, EditingControlsFollowWhatTheSourceAndDelegateImplement)
{
    struct Case {
        const char* what;
        bool commits;
        std::function<std::optional<bool>(const IndexPath&)> canEdit;
        std::function<std::optional<TableViewCellEditingStyle>(const IndexPath&)> style;
        TableViewCellEditingStyle expected;
        bool indented;
    };
    auto never = [](const IndexPath&) { return std::optional<bool>(false); };
    auto none = [](const IndexPath&) { return std::optional<TableViewCellEditingStyle>(TableViewCellEditingStyle::None); };
    auto insert = [](const IndexPath&) { return std::optional<TableViewCellEditingStyle>(TableViewCellEditingStyle::Insert); };
    // By the cases: a source that commits gives Delete, the delegate's style overrides it, and a
    // row the source refuses gets None whatever the delegate says.
    const Case cases[] = {
        { "a source that commits gets the delete control", true, {}, {}, TableViewCellEditingStyle::Delete, true },
        { "a source that does not commit gets none", false, {}, {}, TableViewCellEditingStyle::None, true },
        { "the delegate's style wins", true, {}, insert, TableViewCellEditingStyle::Insert, true },
        { "the delegate may ask for none", true, {}, none, TableViewCellEditingStyle::None, true },
        { "a row the source keeps from editing has none", true, never, insert, TableViewCellEditingStyle::None, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableFixture f;
        f.source->commits = c.commits;
        f.source->canEdit = c.canEdit;
        f.delegate->editingStyle = c.style;
        // Each case uses a new fixture, so editing starts from a fresh table.
        f.table->setEditing(true);
        f.table->layoutIfNeeded();
        auto cell = f.table->cellForRowAtIndexPath({ 0, 1 });
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->isEditing());
        EXPECT_EQ(cell->editingStyle(), c.expected);
        // The cases expect an editing control for every style except None.
        EXPECT_EQ(static_cast<bool>(cell->editingControl()), c.expected != TableViewCellEditingStyle::None);
        // Every case expects the content moved by the editing indent, the None style included.
        EXPECT_EQ(cell->contentView()->frame().minX(), c.indented ? TableViewCell::kEditingIndent : 0);

        // Leaving editing removes both the control and the indent.
        f.table->setEditing(false);
        f.table->layoutIfNeeded();
        EXPECT_FALSE(cell->isEditing());
        EXPECT_FALSE(cell->editingControl());
        EXPECT_EQ(cell->contentView()->frame().minX(), 0);
    }
}

TEST(TableView, TheDeleteControlAsksForConfirmationAndTheInsertControlCommitsAtOnce)
{
    TableFixture f;
    f.source->commits = true;
    f.table->setEditing(true);
    f.table->layoutIfNeeded();
    TouchSynthesizer fingers(f.window);
    // A fatal assertion here ends only this lambda. The layout after the tap lets table changes
    // show before the next check.
    auto tap = [&](const std::shared_ptr<View>& view) {
        ASSERT_TRUE(view);
        fingers.tap(view->convertPointToView({ view->bounds().midX(), view->bounds().midY() }, nullptr));
        f.table->layoutIfNeeded();
    };

    auto cell = f.table->cellForRowAtIndexPath({ 0, 1 });
    // The first tap on the delete control only asks for confirmation.
    tap(cell->editingControl());
    ASSERT_TRUE(cell->isShowingDeleteConfirmation());
    EXPECT_TRUE(cell->editingControl()->isConfirming());
    EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), "Delete");
    EXPECT_TRUE(f.source->committed.empty()) << "nothing is deleted before the confirmation";

    // A touch elsewhere takes the confirmation back; the next one confirms.
    fingers.tap({ 150, 10 });
    EXPECT_FALSE(cell->isShowingDeleteConfirmation());
    EXPECT_EQ(f.delegate->take(), std::vector<std::string> {}) << "that touch selected nothing";
    tap(cell->editingControl());
    // Confirming commits a delete of row 0.1, which removes "b".
    tap(cell->deleteConfirmationButton());
    ASSERT_EQ(f.source->committed.size(), 1u);
    EXPECT_EQ(f.source->committed[0], std::make_pair(TableViewCellEditingStyle::Delete, IndexPath { 0, 1 }));
    EXPECT_EQ(f.visibleTexts(), (std::vector<std::string> { "a", "c" }));

    // The delegate now asks for the insert style. The reload rebuilds the cells with it.
    f.delegate->editingStyle = [](const IndexPath&) { return TableViewCellEditingStyle::Insert; };
    f.table->reloadData();
    f.table->layoutIfNeeded();
    // The insert control commits at once, and "new" is inserted at row 0.0.
    tap(f.table->cellForRowAtIndexPath({ 0, 0 })->editingControl());
    EXPECT_EQ(f.source->committed.back(), std::make_pair(TableViewCellEditingStyle::Insert, IndexPath { 0, 0 }));
    EXPECT_EQ(f.visibleTexts(), (std::vector<std::string> { "new", "a", "c" }));
}

TEST(TableView, UpdatesMoveCellsAndTheSelectionWithTheirRows)
{
    struct Case {
        const char* what;
        std::function<void(ListSource&, TableView&)> change;
        std::vector<std::vector<std::string>> shown;
        std::optional<IndexPath> selectedAfter;
        bool reloaded;
    };
    // In every case, row "b" at 0.1 starts selected. Each case changes the source and then tells
    // the table what changed.
    const Case cases[] = {
        { "deleting above the selection moves it up",
            [](ListSource& s, TableView& t) {
                s.sections[0].erase(s.sections[0].begin());
                t.deleteRowsAtIndexPaths({ { 0, 0 } }, TableViewRowAnimation::Fade);
            },
            { { "b", "c" }, { "x", "y" } }, IndexPath { 0, 0 }, false },
        { "old paths for deletions, new ones for insertions, in one update",
            [](ListSource& s, TableView& t) {
                s.sections[0] = { "new", "b", "c" };
                s.sections[1] = { "x", "y", "z" };
                t.beginUpdates();
                t.deleteRowsAtIndexPaths({ { 0, 0 } }, TableViewRowAnimation::Fade);
                // Deletions use paths from before the update and insertions use paths from after
                // it, so "b" stays at 0.1.
                t.insertRowsAtIndexPaths({ { 0, 0 }, { 1, 2 } }, TableViewRowAnimation::Fade);
                t.endUpdates();
            },
            { { "new", "b", "c" }, { "x", "y", "z" } }, IndexPath { 0, 1 }, false },
        { "a row moved to another section takes its selection along",
            [](ListSource& s, TableView& t) {
                s.sections[0] = { "a", "c" };
                s.sections[1] = { "b", "x", "y" };
                t.moveRowAtIndexPath_toIndexPath({ 0, 1 }, { 1, 0 });
            },
            { { "a", "c" }, { "b", "x", "y" } }, IndexPath { 1, 0 }, false },
        { "deleting the selected row clears the selection",
            [](ListSource& s, TableView& t) {
                s.sections[0].erase(s.sections[0].begin() + 1);
                t.deleteRowsAtIndexPaths({ { 0, 1 } }, TableViewRowAnimation::Fade);
            },
            { { "a", "c" }, { "x", "y" } }, std::nullopt, false },
        { "a section inserted before moves the rows below it",
            [](ListSource& s, TableView& t) {
                s.sections.insert(s.sections.begin(), { "top" });
                t.insertSections({ 0 }, TableViewRowAnimation::Fade);
            },
            { { "top" }, { "a", "b", "c" }, { "x", "y" } }, IndexPath { 1, 1 }, false },
        { "counts that do not match the change reload everything",
            [](ListSource& s, TableView& t) {
                // The source grows to 4 rows while the table is told of one deletion and expects
                // 2. The mismatch is logged once and everything reloads, which clears the
                // selection.
                s.sections[0].push_back("d");
                t.deleteRowsAtIndexPaths({ { 0, 0 } }, TableViewRowAnimation::Fade);
            },
            { { "a", "b", "c", "d" }, { "x", "y" } }, std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableFixture f;
        std::vector<std::string> log;
        // The sink counts log lines, and only the reload on a mismatch is expected to write one.
        setLogSink([&](std::string_view line) { log.emplace_back(line); });
        f.source->sections = { { "a", "b", "c" }, { "x", "y" } };
        f.table->reloadData();
        f.table->layoutIfNeeded();
        // The selected row's cell is kept so the test can check that it travels with the row.
        auto selectedCell = f.table->cellForRowAtIndexPath({ 0, 1 });
        f.table->selectRowAtIndexPath_animated_scrollPosition(IndexPath { 0, 1 }, false, TableViewScrollPosition::None);
        // Counts cells created before the change, so the change's own cost can be measured.
        int madeBefore = f.source->cellsMade;

        c.change(*f.source, *f.table);
        f.table->layoutIfNeeded();
        // The sink captures this iteration's log by reference, so it is removed before the vector
        // goes out of scope.
        setLogSink({});
        EXPECT_EQ(f.table->numberOfSections(), static_cast<int>(c.shown.size()));
        for (std::size_t s = 0; s < c.shown.size(); ++s) {
            ASSERT_EQ(f.table->numberOfRowsInSection(static_cast<int>(s)), static_cast<int>(c.shown[s].size()));
            for (std::size_t r = 0; r < c.shown[s].size(); ++r)
                EXPECT_EQ(f.source->textAt(*f.table, { static_cast<int>(s), static_cast<int>(r) }), c.shown[s][r]);
        }
        EXPECT_EQ(f.table->indexPathForSelectedRow(), c.selectedAfter);
        if (c.selectedAfter) {
            EXPECT_EQ(f.table->cellForRowAtIndexPath(*c.selectedAfter), selectedCell) << "the selected row kept its cell";
            EXPECT_TRUE(selectedCell->isSelected());
        }
        EXPECT_EQ(log.size(), c.reloaded ? 1u : 0u);
        if (!c.reloaded) {
            // The batch case inserts two rows, the most of any case, so at most two new cells are
            // expected.
            EXPECT_LE(f.source->cellsMade - madeBefore, 2) << "only new rows needed cells";
        }
    }
}

TEST(TableView, GroupedRowsKnowTheirPlaceInTheirSection)
{
    TableFixture f(TableViewStyle::Grouped);
    f.source->sections = { { "alone" }, { "first", "middle", "last" } };
    // Section 0 has no title and section 1 is titled.
    f.source->headers = { std::nullopt, "Voices" };
    f.table->reloadData();
    f.table->layoutIfNeeded();
    const std::pair<IndexPath, TableViewCellPosition> expected[] = {
        { { 0, 0 }, TableViewCellPosition::Alone },
        { { 1, 0 }, TableViewCellPosition::First },
        { { 1, 1 }, TableViewCellPosition::Middle },
        { { 1, 2 }, TableViewCellPosition::Last },
    };
    // A section with one row is Alone. In a longer section, the rows are First, Middle and Last in
    // turn.
    for (auto& [path, position] : expected) {
        auto cell = f.table->cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell) << path.description();
        EXPECT_TRUE(cell->placement().grouped);
        EXPECT_EQ(cell->placement().position, position) << path.description();
    }
    auto header = f.table->headerViewForSection(1);
    ASSERT_TRUE(header);
    // The untitled section has no header view.
    EXPECT_FALSE(f.table->headerViewForSection(0));
    EXPECT_EQ(header->frame(), f.table->rectForHeaderInSection(1));
    EXPECT_GT(header->frame().height(), 20);
    // The header sits directly above the first row of its section.
    EXPECT_EQ(f.table->rectForRowAtIndexPath({ 1, 0 }).minY(), header->frame().maxY());
}

TEST(TableView, AccessoriesTakeTheirPlaceAndTheDetailButtonTellsTheDelegate)
{
    TableFixture f;
    f.table->layoutIfNeeded();
    auto cell = f.table->cellForRowAtIndexPath({ 0, 0 });
    struct Case {
        TableViewCellAccessoryType type;
        bool drawn;
        bool button;
    };
    // The checkmark and the disclosure indicator are drawn in the accessory's rectangle. The
    // detail disclosure is a button instead.
    const Case cases[] = {
        { TableViewCellAccessoryType::None, false, false },
        { TableViewCellAccessoryType::Checkmark, true, false },
        { TableViewCellAccessoryType::DisclosureIndicator, true, false },
        { TableViewCellAccessoryType::DetailDisclosureButton, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        cell->setAccessoryType(c.type);
        cell->layoutIfNeeded();
        EXPECT_EQ(!cell->accessoryRect().isEmpty(), c.drawn);
        EXPECT_EQ(static_cast<bool>(cell->accessoryButton()), c.button);
        double right = cell->contentView()->frame().maxX();
        // Content narrower than the 300-point row shows that room was left for a drawn accessory
        // or a button.
        EXPECT_EQ(right < 300, c.drawn || c.button) << "the content leaves room for the accessory";
    }
    auto button = cell->accessoryButton();
    // Clears anything heard before, so the next check sees only the button's call.
    f.delegate->take();
    TouchSynthesizer(f.window).tap(button->convertPointToView({ button->bounds().midX(), button->bounds().midY() }, nullptr));
    EXPECT_EQ(f.delegate->take(), (std::vector<std::string> { "accessory 0.0" })) << "the button does not select the row";

    // A view of the caller's stands in the accessory's place.
    auto toggle = View::create(Rect(0, 0, 79, 27));
    cell->setAccessoryView(toggle);
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->accessoryButton());
    // The caller's view replaces the detail button and is placed against the right margin.
    EXPECT_EQ(toggle->frame().maxX(), 300 - TableViewCell::kMargin);
}

TEST(NavigationController, PushAndPopShowTheTopScreenUnderTheBarWithTheWayBack)
{
    testsupport::VirtualTime time;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto root = std::make_shared<TableViewController>();
    root->setTitle("Document Text Style");
    auto navigation = NavigationController::initWithRootViewController(root);
    // The navigation view fills the window, so the root's frame below can be checked against 320 ×
    // 480.
    navigation->view()->setFrame(window->bounds());
    window->addSubview(navigation->view());
    // The appearance calls are made by hand before the bar is inspected.
    navigation->viewWillAppear(false);
    navigation->viewDidAppear(false);

    auto bar = navigation->navigationBar();
    EXPECT_EQ(bar->titleLabel()->text(), "Document Text Style");
    EXPECT_FALSE(bar->leftView()) << "the root has no way back";
    // The root's view starts below the bar and fills the rest of the height.
    EXPECT_EQ(root->view()->frame(), Rect(0, NavigationBar::kHeight, 320, 480 - NavigationBar::kHeight));

    auto list = std::make_shared<TableViewController>();
    list->setTitle("Text Color");
    // Pushing makes the list the top screen, puts its view in place of the root's, and gives the
    // bar the list's title and a way back.
    navigation->pushViewController_animated(list, true);
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_EQ(list->navigationController(), navigation);
    EXPECT_TRUE(list->view()->superview());
    EXPECT_FALSE(root->view()->superview());
    EXPECT_EQ(bar->titleLabel()->text(), "Text Color");
    ASSERT_TRUE(bar->leftView());

    // A right button set later shows at once and presses its item.
    int done = 0;
    // The owner is passed with the item's action.
    auto owner = std::make_shared<int>();
    auto item = BarButtonItem::withSystemItem(BarButtonSystemItem::Done);
    item->setAction(owner, "done:", [&](BarButtonItem&) { ++done; });
    // The right item is set after the push, yet the bar shows it at once.
    list->navigationItem()->setRightBarButtonItem(item);
    ASSERT_TRUE(bar->rightView());
    TouchSynthesizer fingers(window);
    auto right = bar->rightView();
    fingers.tap(right->convertPointToView({ right->bounds().midX(), right->bounds().midY() }, nullptr));
    EXPECT_EQ(done, 1);

    // The way back pops the list.
    auto back = bar->leftView();
    fingers.tap(back->convertPointToView({ back->bounds().midX(), back->bounds().midY() }, nullptr));
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_TRUE(root->view()->superview());
    // A popped screen no longer has a navigation controller.
    EXPECT_FALSE(list->navigationController());
    // The popover's height is the root's height plus the bar's height.
    EXPECT_EQ(navigation->contentSizeForViewInPopover().height, root->contentSizeForViewInPopover().height + NavigationBar::kHeight);
}
