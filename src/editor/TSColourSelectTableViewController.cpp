/*
 * Lists a fixed set of thirteen colours, one row each: a colour block beside a check label that
 * marks the row equal to the selected colour. A cell is built only when none can be reused, and is
 * refilled for its row each time. Tapping a row stores its colour, tells the delegate if it still
 * exists, and reloads the table so the check moves.
 */
#include "editor/TSColourSelectTableViewController.h"

#include "editor/TSColourBlockView.h"
#include "editor/TSListCells.h"

#include "platform/ui/Label.h"

using namespace platform;

namespace {
constexpr const char* kCellIdentifier = "ColourSelectTableCell";
}

// This order is the row order; a row's index picks its colour directly.
TSColourSelectTableViewController::TSColourSelectTableViewController()
    : m_availableColours { Color::black(), Color::darkGrayColor(), Color::grayColor(), Color::lightGrayColor(), Color::blueColor(),
          Color::redColor(), Color::greenColor(), Color::cyanColor(), Color::orangeColor(), Color::purpleColor(), Color::brownColor(),
          Color::yellowColor(), Color::magentaColor() }
{
    setContentSizeForViewInPopover(kContentSize);
}

void TSColourSelectTableViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    if (title().empty())
        setTitle("Text Color");
}

int TSColourSelectTableViewController::tableView_numberOfRowsInSection(TableView&, int)
{
    return static_cast<int>(m_availableColours.size());
}

std::shared_ptr<TableViewCell> TSColourSelectTableViewController::tableView_cellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = TSListCells::makeCell(tableView, kCellIdentifier, 15);
        TSListCells::checkLabel(*cell)->setBackgroundColor(Color::white());
        Rect b = cell->bounds();
        // The block starts at x 55, right of the check label, and ends 30 points short of the
        // cell's right edge: a 320-wide cell gives a block 235 wide, 5 points in from top and
        // bottom, and its flexible width follows later resizes.
        auto block = std::make_shared<TSColourBlockView>(Rect(55, 5, std::max(0.0, b.width() - 85), b.height() - 10));
        block->setTag(TSListCells::kContentTag);
        block->setAutoresizingMask(AutoresizingFlexibleWidth);
        cell->contentView()->addSubview(block);
    }
    const Color& colour = m_availableColours[static_cast<std::size_t>(indexPath.row)];
    // A selected colour that equals none of the listed colours checks no row.
    TSListCells::checkLabel(*cell)->setText(colour == m_selectedColour ? TSListCells::kCheck : "");
    if (auto block = std::dynamic_pointer_cast<TSColourBlockView>(cell->contentView()->viewWithTag(TSListCells::kContentTag)))
        block->setColour(colour);
    return cell;
}

void TSColourSelectTableViewController::tableView_didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    m_selectedColour = m_availableColours[static_cast<std::size_t>(indexPath.row)];
    if (auto listener = delegate())
        listener->colourSelectTableViewController_didSelectColour(*this, m_selectedColour);
    // Reloading every row clears the check from the row chosen before.
    tableView.reloadData();
}
