/*
 * Lays out a scrolling list of sections and keeps cells only for the rows in view. loadData asks
 * the data source for section counts, row counts and titles, and loadSectionViews builds the
 * header and footer views. computeGeometry then stacks the table header, section headers, rows,
 * section footers and table footer into per-section offsets, which every rect and hit-test query
 * reads. layoutSubviews loads on first use, recomputes geometry when the width changes, then
 * places section views and cells. layoutCells returns cells that left the bounds to a pool keyed
 * by reuse identifier and asks the data source for cells of rows that came into view. Setters that
 * change sizes recompute geometry only once data is loaded, and each marks the table for layout.
 */
#include "platform/ui/TableView.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewSlot.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Default header and footer height of a plain table, and the height of a plain title label when
// none is given.
constexpr double kPlainTitleHeight = 22;
// Space between a grouped title and its header's or footer's edge; it is added to groupedInset on
// both sides for the title's width.
constexpr double kGroupedTitleMargin = 10;
const Color kGroupedTitleColour = Color::rgb(0.30, 0.34, 0.42);

// A missing title and an empty one count the same: neither gets a title view or a title height.
bool hasText(const std::optional<std::string>& title)
{
    return title && !title->empty();
}

}

// Grouped tables start with 10-point header and footer heights, a darker separator and a tinted
// background; plain ones use the 22-point title height.
TableView::TableView(Rect frame, TableViewStyle style)
    : ScrollView(frame),
      m_style(style),
      m_sectionHeaderHeight(style == TableViewStyle::Plain ? kPlainTitleHeight : 10),
      m_sectionFooterHeight(style == TableViewStyle::Plain ? kPlainTitleHeight : 10),
      m_separatorColor(style == TableViewStyle::Plain ? Color::grey(0.88) : Color::grey(0.67))
{
    setBackgroundColor(style == TableViewStyle::Plain ? Color::white() : Color::rgb(0.77, 0.80, 0.85));
    setShowsHorizontalScrollIndicator(false);
}

std::shared_ptr<TableView> TableView::create(Rect frame, TableViewStyle style)
{
    return std::make_shared<TableView>(frame, style);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    // Once loaded, the table reloads at once; otherwise the first layoutSubviews loads from this
    // source.
    m_dataSource = std::move(dataSource);
    if (m_loaded)
        reloadData();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    m_delegate = delegate;
    // The scroll view gets the same object as its own delegate, also held weakly.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    if (m_loaded)
        reloadData();
}

void TableView::setRowHeight(double height)
{
    // Negative heights clamp to zero; before the first load m_sections is empty, so geometry waits
    // for layoutSubviews.
    m_rowHeight = std::max(0.0, height);
    if (m_loaded)
        computeGeometry();
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = std::max(0.0, height);
    if (m_loaded)
        computeGeometry();
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = std::max(0.0, height);
    if (m_loaded)
        computeGeometry();
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    m_separatorStyle = style;
    setNeedsLayout();
    // Cells already on screen get the new separator placement now; cells made later get it from
    // prepareCell during layoutCells.
    for (auto& [path, cell] : m_visibleCells)
        prepareCell(*cell, path);
}

void TableView::setSeparatorColor(Color color)
{
    m_separatorColor = color;
    for (auto& [path, cell] : m_visibleCells)
        prepareCell(*cell, path);
}

void TableView::setBackgroundView(std::shared_ptr<View> view)
{
    replaceViewInSlot(*this, m_backgroundView, std::move(view), 0);
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    replaceViewInSlot(*this, m_tableHeaderView, std::move(view));
    if (m_loaded)
        computeGeometry();
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    replaceViewInSlot(*this, m_tableFooterView, std::move(view));
    if (m_loaded)
        computeGeometry();
    setNeedsLayout();
}

double TableView::groupedInset() const
{
    // The inset switches at 400 points: a 320-wide table gets 10 and a 768-wide one 45. Row rects,
    // grouped title widths and title heights depend on it, which is why a width change recomputes
    // geometry.
    return bounds().width() >= 400 ? 45 : 10;
}

// ---- Data and geometry ----

void TableView::reloadData()
{
    // The selection, a pending delete confirmation and a pressed row name old paths, so all are
    // dropped before the new counts arrive.
    m_selected.reset();
    m_confirmingDelete.reset();
    m_pressedRow.reset();
    dropAllViews();
    loadData();
    setNeedsLayout();
}

void TableView::loadData()
{
    m_loaded = true;
    auto source = dataSource();
    // No data source gives zero sections, one that does not answer gives a single section, and a
    // negative answer clamps to zero.
    int sections = source ? std::max(0, source->numberOfSectionsInTableView(*this).value_or(1)) : 0;
    m_sections.assign(static_cast<std::size_t>(sections), SectionGeometry {});
    m_headerTitles.assign(static_cast<std::size_t>(sections), std::nullopt);
    m_footerTitles.assign(static_cast<std::size_t>(sections), std::nullopt);
    for (int s = 0; s < sections; ++s) {
        m_headerTitles[static_cast<std::size_t>(s)] = source->tableView_titleForHeaderInSection(*this, s);
        m_footerTitles[static_cast<std::size_t>(s)] = source->tableView_titleForFooterInSection(*this, s);
        int rows = std::max(0, source->tableView_numberOfRowsInSection(*this, s));
        // Row heights start as zero placeholders; computeGeometry fills them and the row tops.
        m_sections[static_cast<std::size_t>(s)].rowHeights.assign(static_cast<std::size_t>(rows), 0);
    }
    loadSectionViews();
    computeGeometry();
}

void TableView::loadSectionViews()
{
    // Title views from an earlier load leave the table before new ones are made.
    for (auto& views : { &m_headerViews, &m_footerViews }) {
        for (auto& [section, view] : *views)
            view->removeFromSuperview();
        views->clear();
    }
    auto d = delegate();
    for (int s = 0; s < numberOfSections(); ++s) {
        // A delegate's view wins over the title; a title view is made with zero height and sized
        // later by layoutSectionViews.
        auto header = d ? d->tableView_viewForHeaderInSection(*this, s) : nullptr;
        if (!header && hasText(m_headerTitles[static_cast<std::size_t>(s)]))
            header = makeTitleView(*m_headerTitles[static_cast<std::size_t>(s)], true, 0);
        auto footer = d ? d->tableView_viewForFooterInSection(*this, s) : nullptr;
        if (!footer && hasText(m_footerTitles[static_cast<std::size_t>(s)]))
            footer = makeTitleView(*m_footerTitles[static_cast<std::size_t>(s)], false, 0);
        if (header) {
            m_headerViews[s] = header;
            addSubview(header);
        }
        if (footer) {
            m_footerViews[s] = footer;
            addSubview(footer);
        }
    }
}

// A section title as the style shows it: a bar over a plain table, grey text over and
// under a grouped one. Its height comes from the text unless given.
std::shared_ptr<View> TableView::makeTitleView(const std::string& title, bool header, double height)
{
    double width = bounds().width();
    auto label = Label::create();
    label->setText(title);
    auto view = View::create(Rect(0, 0, width, height));
    view->setAutoresizingMask(AutoresizingFlexibleWidth);
    if (m_style == TableViewStyle::Plain) {
        view->setBackgroundColor(Color::rgb(0.56, 0.60, 0.65));
        label->setFont(Font::boldSystemFont(18));
        label->setTextColor(Color::white());
        label->setShadowColor(Color::grey(0, 0.45));
        // Plain titles keep 12 points from each side; a zero height falls back to the plain
        // default of 22 points.
        label->setFrame(Rect(12, 0, std::max(0.0, width - 24), height > 0 ? height : kPlainTitleHeight));
    } else {
        // Grouped labels get no frame here; layoutSectionViews places them once the header or
        // footer height is known.
        view->setBackgroundColor(std::nullopt);
        view->setOpaque(false);
        label->setFont(header ? Font::boldSystemFont(17) : Font::systemFont(15));
        label->setTextColor(kGroupedTitleColour);
        label->setShadowColor(Color::white());
        label->setShadowOffset(Size { 0, 1 });
        label->setNumberOfLines(0);
        label->setLineBreakMode(LineBreak::WordWrap);
        label->setTextAlignment(header ? TextAlignment::Left : TextAlignment::Center);
    }
    label->setAutoresizingMask(AutoresizingFlexibleWidth);
    view->addSubview(label);
    return view;
}

double TableView::headerHeight(int section, const std::optional<std::string>& title)
{
    // A delegate's height overrides the view and title, clamped to zero.
    if (auto d = delegate()) {
        if (auto height = d->tableView_heightForHeaderInSection(*this, section))
            return std::max(0.0, *height);
    }
    auto view = headerViewForSection(section);
    bool titled = hasText(title);
    // A custom view without a title keeps its own frame height.
    if (view && !titled)
        return view->frame().height();
    if (titled) {
        if (m_style == TableViewStyle::Plain)
            return m_sectionHeaderHeight;
        // Grouped title height follows the wrapped text. At width 320 the text is 320 − 2 × (10 +
        // 10) = 280 wide, and text 21 high gives 10 + 21 + 8 = 39.
        double textWidth = std::max(0.0, bounds().width() - 2 * (groupedInset() + kGroupedTitleMargin));
        double text = std::ceil(measureText(*title, Font::boldSystemFont(17), Size { textWidth, 0 }, LineBreak::WordWrap).height);
        return kGroupedTitleMargin + text + 8;
    }
    // With nothing to show, a plain table gives no space, while a grouped one still keeps
    // sectionHeaderHeight between its groups.
    return m_style == TableViewStyle::Plain ? 0 : m_sectionHeaderHeight;
}

double TableView::footerHeight(int section, const std::optional<std::string>& title)
{
    if (auto d = delegate()) {
        if (auto height = d->tableView_heightForFooterInSection(*this, section))
            return std::max(0.0, *height);
    }
    auto view = footerViewForSection(section);
    bool titled = hasText(title);
    if (view && !titled)
        return view->frame().height();
    if (titled) {
        if (m_style == TableViewStyle::Plain)
            return m_sectionFooterHeight;
        double textWidth = std::max(0.0, bounds().width() - 2 * (groupedInset() + kGroupedTitleMargin));
        double text = std::ceil(measureText(*title, Font::systemFont(15), Size { textWidth, 0 }, LineBreak::WordWrap).height);
        // Grouped footers take 6 points above and below the text, matching the label frame set in
        // layoutSectionViews.
        return text + 2 * 6;
    }
    return m_style == TableViewStyle::Plain ? 0 : m_sectionFooterHeight;
}

void TableView::computeGeometry()
{
    auto d = delegate();
    // Example: a 50-high table header, a 22-high section header and three 44-high rows give
    // section top 50, row tops 72, 116 and 160, and footer top 204.
    double y = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    for (int s = 0; s < numberOfSections(); ++s) {
        auto& section = m_sections[static_cast<std::size_t>(s)];
        section.top = y;
        section.headerHeight = headerHeight(s, m_headerTitles[static_cast<std::size_t>(s)]);
        y += section.headerHeight;
        std::size_t rows = section.rowHeights.size();
        section.rowTops.assign(rows, 0);
        for (std::size_t r = 0; r < rows; ++r) {
            IndexPath path { s, static_cast<int>(r) };
            std::optional<double> asked = d ? d->tableView_heightForRowAtIndexPath(*this, path) : std::nullopt;
            section.rowTops[r] = y;
            section.rowHeights[r] = std::max(0.0, asked.value_or(m_rowHeight));
            y += section.rowHeights[r];
        }
        section.footerTop = y;
        section.footerHeight = footerHeight(s, m_footerTitles[static_cast<std::size_t>(s)]);
        y += section.footerHeight;
        section.bottom = y;
    }
    if (m_tableFooterView)
        y += m_tableFooterView->frame().height();
    // Stored so that layoutSubviews can tell when a new width needs the geometry computed again.
    m_laidOutWidth = bounds().width();
    setContentSize(Size { bounds().width(), y });
    // Content that shrank below the offset pulls the offset back.
    Point offset = contentOffset();
    Point limit = maximumContentOffset();
    // The new offset is never less than -contentInset().top, so a table shorter than its view
    // rests at its top.
    if (offset.y > limit.y)
        setContentOffset(Point { offset.x, std::max(-contentInset().top, limit.y) });
}

int TableView::numberOfRowsInSection(int section) const
{
    // Out-of-range sections count zero rows, so isValid rejects any path in them.
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int>(m_sections[static_cast<std::size_t>(section)].rowHeights.size());
}

bool TableView::isValid(const IndexPath& indexPath) const
{
    // A negative row or a section out of range both fail here.
    return indexPath.row >= 0 && indexPath.row < numberOfRowsInSection(indexPath.section);
}

Rect TableView::rectForSection(int section) const
{
    // Out-of-range sections give an empty Rect, as do the header, footer and row queries below.
    if (section < 0 || section >= numberOfSections())
        return Rect();
    const auto& geometry = m_sections[static_cast<std::size_t>(section)];
    return Rect(0, geometry.top, bounds().width(), geometry.bottom - geometry.top);
}

Rect TableView::rectForHeaderInSection(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return Rect();
    const auto& geometry = m_sections[static_cast<std::size_t>(section)];
    return Rect(0, geometry.top, bounds().width(), geometry.headerHeight);
}

Rect TableView::rectForFooterInSection(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return Rect();
    const auto& geometry = m_sections[static_cast<std::size_t>(section)];
    return Rect(0, geometry.footerTop, bounds().width(), geometry.footerHeight);
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) const
{
    if (!isValid(indexPath))
        return Rect();
    const auto& geometry = m_sections[static_cast<std::size_t>(indexPath.section)];
    auto row = static_cast<std::size_t>(indexPath.row);
    // Grouped rows stand in by groupedInset on both sides: at width 320 a row has x 10 and width
    // 300.
    double inset = m_style == TableViewStyle::Grouped ? groupedInset() : 0;
    return Rect(inset, geometry.rowTops[row], std::max(0.0, bounds().width() - 2 * inset), geometry.rowHeights[row]);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const
{
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& geometry = m_sections[static_cast<std::size_t>(s)];
        if (point.y < geometry.top || point.y >= geometry.bottom)
            continue;
        // upper_bound finds the first row starting below the point, and the row before it is the
        // candidate. With tops 72, 116, 160 and y 120 that is row 1, since 120 < 116 + 44; y 60
        // lies in the header and gives nothing.
        auto it = std::upper_bound(geometry.rowTops.begin(), geometry.rowTops.end(), point.y);
        if (it == geometry.rowTops.begin())
            return std::nullopt;
        auto row = static_cast<std::size_t>(it - geometry.rowTops.begin()) - 1;
        if (point.y < geometry.rowTops[row] + geometry.rowHeights[row])
            return IndexPath { s, static_cast<int>(row) };
        // A point in a section's header or footer gives nothing; sections do not overlap, so no
        // later section is tried.
        return std::nullopt;
    }
    return std::nullopt;
}

// ---- Cells ----

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = m_reusableCells.find(identifier);
    // An unknown identifier or an empty pool gives nullptr, and the data source must then make a
    // new cell.
    if (it == m_reusableCells.end() || it->second.empty())
        return nullptr;
    // The pool is used last-in first-out, and prepareForReuse runs before the cell goes back to
    // the data source.
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    auto it = m_visibleCells.find(indexPath);
    return it == m_visibleCells.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> cells;
    // The cells come in the map's key order of index paths, the same order
    // indexPathsForVisibleRows gives.
    cells.reserve(m_visibleCells.size());
    for (auto& [path, cell] : m_visibleCells)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> paths;
    paths.reserve(m_visibleCells.size());
    for (auto& [path, cell] : m_visibleCells)
        paths.push_back(path);
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    // Matches by identity, not content; only cells now in view are found.
    for (auto& [path, shown] : m_visibleCells) {
        if (shown.get() == &cell)
            return path;
    }
    return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) const
{
    auto it = m_headerViews.find(section);
    return it == m_headerViews.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) const
{
    auto it = m_footerViews.find(section);
    return it == m_footerViews.end() ? nullptr : it->second;
}

std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& indexPath)
{
    auto source = dataSource();
    // Without a data source no row gets a cell, and layoutCells skips the row.
    if (!source)
        return nullptr;
    auto cell = source->tableView_cellForRowAtIndexPath(*this, indexPath);
    if (!cell) {
        log("The table's data source made no cell for row " + indexPath.description());
        return nullptr;
    }
    // The cell learns its table, which receives the messages its cells send, such as
    // accessoryButtonTappedInCell.
    cell->setTableView(sharedAs<TableView>());
    // Cells go under the section titles and above the background.
    if (cell->superview().get() != this)
        insertSubview(cell, m_backgroundView ? 1 : 0);
    cell->setHidden(false);
    return cell;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell)
{
    // The highlight is cleared so that a reused cell does not come back looking pressed.
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    // A cell with an empty reuse identifier is removed but not pooled, so
    // dequeueReusableCellWithIdentifier can never hand it out again.
    if (!cell->reuseIdentifier().empty())
        m_reusableCells[cell->reuseIdentifier()].push_back(cell);
}

namespace {

// The words a row shows, its labels' texts in order; false when it holds a control of its
// own (a field, a switch), which is then reached by itself.
bool rowWords(const View& view, std::string& words)
{
    // Walks subviews depth first and skips hidden subtrees; labels add their text in order,
    // separated by ", ", so "Title" then "Detail" gives "Title, Detail".
    for (const auto& subview : view.subviews()) {
        if (subview->isHidden())
            continue;
        // A control anywhere in the row, however deep, ends the whole walk with false.
        if (dynamic_cast<const Control*>(subview.get()))
            return false;
        if (auto* label = dynamic_cast<const Label*>(subview.get()); label && !label->text().empty())
            words += (words.empty() ? "" : ", ") + label->text();
        if (!rowWords(*subview, words))
            return false;
    }
    return true;
}

// A row without controls is chosen as a whole: to the keyboard and a screen reader it is an
// item of the table's list, named by its words (a tap on it, which Enter makes, selects it).
void describeRow(TableView& table, TableViewCell& cell)
{
    std::string words;
    const auto marked = accessibilityOf(cell);
    // A cell marked with another role keeps that role; rows with controls or no words are left as
    // they are.
    if ((marked && marked->role != AccessibleRole::ListItem) || !rowWords(cell, words) || words.empty())
        return;
    // The other fields of an existing ListItem marking are kept; only the role and name are set.
    Accessibility item = marked.value_or(Accessibility {});
    item.role = AccessibleRole::ListItem;
    item.name = words;
    setAccessibility(cell, item);
    // The table is marked as a List only when it has no marking of its own.
    if (!accessibilityOf(table)) {
        Accessibility list;
        list.role = AccessibleRole::List;
        setAccessibility(table, list);
    }
}

}

void TableView::prepareCell(TableViewCell& cell, const IndexPath& indexPath)
{
    // The frame comes from computeGeometry's offsets, so those offsets must be current before
    // cells are prepared.
    cell.setFrame(rectForRowAtIndexPath(indexPath));
    int rows = numberOfRowsInSection(indexPath.section);
    TableViewCell::Placement placement;
    placement.grouped = m_style == TableViewStyle::Grouped;
    // The position drives grouped rounding and separators: a single row is Alone, and three rows
    // give First, Middle, Last.
    placement.position = rows == 1  ? TableViewCellPosition::Alone
        : indexPath.row == 0        ? TableViewCellPosition::First
        : indexPath.row == rows - 1 ? TableViewCellPosition::Last
                                    : TableViewCellPosition::Middle;
    placement.separatorStyle = m_separatorStyle;
    placement.separatorColor = m_separatorColor;
    cell.setPlacement(placement);

    auto source = dataSource();
    auto d = delegate();
    // Rows are editable by default when the data source does not answer; with no data source no
    // row is.
    bool editable = source ? source->tableView_canEditRowAtIndexPath(*this, indexPath).value_or(true) : false;
    auto style = TableViewCellEditingStyle::None;
    if (editable) {
        auto asked = d ? d->tableView_editingStyleForRowAtIndexPath(*this, indexPath) : std::nullopt;
        bool commits = source && source->dataSourceImplements(TableViewDataSource::Message::commitEditingStyle);
        // Without a delegate answer, an editable row gets a delete control only when the data
        // source says it commits editing.
        style = asked.value_or(commits ? TableViewCellEditingStyle::Delete : TableViewCellEditingStyle::None);
    }
    // These setters run only when the value differs from the cell's present one.
    if (cell.editingStyle() != style)
        cell.setEditingStyle(style);
    bool indent = d ? d->tableView_shouldIndentWhileEditingRowAtIndexPath(*this, indexPath).value_or(true) : true;
    if (cell.shouldIndentWhileEditing() != indent)
        cell.setShouldIndentWhileEditing(indent);
    cell.setEditing(m_editing);
    bool selected = m_selected == indexPath;
    if (cell.isSelected() != selected)
        cell.setSelected(selected);
    // Only the row awaiting confirmation keeps its confirmation button.
    if (m_confirmingDelete != indexPath)
        cell.hideDeleteConfirmation();
    describeRow(*this, cell);
}

void TableView::dropAllViews()
{
    // The map is emptied by the move before any cell is recycled.
    auto cells = std::move(m_visibleCells);
    m_visibleCells.clear();
    for (auto& [path, cell] : cells)
        recycle(cell);
    for (auto& views : { &m_headerViews, &m_footerViews }) {
        for (auto& [section, view] : *views)
            view->removeFromSuperview();
        views->clear();
    }
}

// ---- Layout ----

void TableView::layoutSubviews()
{
    // The first layout loads the data; a later width change invalidates inset-dependent rects and
    // title heights.
    if (!m_loaded)
        loadData();
    else if (bounds().width() != m_laidOutWidth)
        computeGeometry();
    Rect visible = bounds();
    if (m_backgroundView) {
        // The background covers the bounds, which layoutCells also treats as the visible part of
        // the content, and is sent behind the cells.
        m_backgroundView->setFrame(visible);
        sendSubviewToBack(m_backgroundView);
    }
    double width = visible.width();
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame(Rect(0, 0, width, m_tableHeaderView->frame().height()));
    if (m_tableFooterView) {
        double height = m_tableFooterView->frame().height();
        // The table footer sits at the end of the content, whose height computeGeometry made
        // include it.
        m_tableFooterView->setFrame(Rect(0, contentSize().height - height, width, height));
    }
    layoutSectionViews(visible);
    layoutCells(visible);
}

void TableView::layoutSectionViews(const Rect&)
{
    double width = bounds().width();
    for (auto& [section, view] : m_headerViews) {
        Rect rect = rectForHeaderInSection(section);
        view->setFrame(rect);
        // Sections whose header height works out to zero hide their header view, and footers below
        // do the same.
        view->setHidden(rect.height() <= 0);
        // A title made here sits at the bottom of a grouped header, inset like the rows.
        if (m_style == TableViewStyle::Grouped && !view->subviews().empty() && hasText(m_headerTitles[static_cast<std::size_t>(section)])) {
            // Example: a 39-high header at width 320 places its label at x 20 and y 10, with width
            // 320 − 40 = 280 and height 39 − 14 = 25.
            double inset = groupedInset() + kGroupedTitleMargin;
            view->subviews().front()->setFrame(
                Rect(inset, kGroupedTitleMargin, std::max(0.0, width - 2 * inset), std::max(0.0, rect.height() - kGroupedTitleMargin - 4)));
        }
    }
    for (auto& [section, view] : m_footerViews) {
        Rect rect = rectForFooterInSection(section);
        view->setFrame(rect);
        view->setHidden(rect.height() <= 0);
        if (m_style == TableViewStyle::Grouped && !view->subviews().empty() && hasText(m_footerTitles[static_cast<std::size_t>(section)])) {
            double inset = groupedInset() + kGroupedTitleMargin;
            // The footer label keeps 6 points above and below, the same 12 points that
            // footerHeight added to the text.
            view->subviews().front()->setFrame(Rect(inset, 6, std::max(0.0, width - 2 * inset), std::max(0.0, rect.height() - 12)));
        }
    }
}

void TableView::layoutCells(const Rect& visible)
{
    // Cells that left the view, or whose rows are gone, go back to the pool.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    for (auto& [path, cell] : m_visibleCells) {
        // A cell stays only while its path is still valid and its row rect still meets the bounds.
        if (isValid(path) && rectForRowAtIndexPath(path).intersects(visible))
            kept.emplace(path, cell);
        else
            recycle(cell);
    }
    m_visibleCells = std::move(kept);

    auto d = delegate();
    std::vector<IndexPath> appearing;
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& geometry = m_sections[static_cast<std::size_t>(s)];
        // Sections wholly above or below the bounds are skipped without looking at their rows.
        if (geometry.bottom <= visible.minY() || geometry.top >= visible.maxY())
            continue;
        for (std::size_t r = 0; r < geometry.rowTops.size(); ++r) {
            double top = geometry.rowTops[r];
            double bottom = top + geometry.rowHeights[r];
            // Rows of zero height never get cells.
            if (bottom <= visible.minY() || geometry.rowHeights[r] <= 0)
                continue;
            // Rows stack downward, so the first row starting at or below the bounds' bottom ends
            // the section.
            if (top >= visible.maxY())
                break;
            IndexPath path { s, static_cast<int>(r) };
            auto it = m_visibleCells.find(path);
            if (it == m_visibleCells.end()) {
                auto cell = makeCell(path);
                // A row whose cell could not be made is tried again on the next layout pass.
                if (!cell)
                    continue;
                it = m_visibleCells.emplace(path, cell).first;
                appearing.push_back(path);
            }
            // Kept cells are prepared again on each pass so their frames, placement, editing state
            // and selection follow the table's current state.
            prepareCell(*it->second, path);
        }
    }
    // Told after every cell is in place, so the delegate sees the table as it shows.
    for (auto& path : appearing) {
        auto cell = cellForRowAtIndexPath(path);
        if (d && cell)
            d->tableView_willDisplayCell_forRowAtIndexPath(*this, *cell, path);
    }
}

void TableView::contentOffsetDidChange()
{
    // Scrolling only marks the table; cells come and go in the next layoutSubviews.
    setNeedsLayout();
}

}
