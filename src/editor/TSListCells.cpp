/*
 * Builds the rows shared by the picker's lists: a cell as wide as the table's rows with a check
 * label, an optional name label, and a lookup of the check label by tag for refilling reused
 * cells.
 */
#include "editor/TSListCells.h"

#include "platform/ui/Label.h"

#include <algorithm>

using namespace platform;

namespace TSListCells {

std::shared_ptr<TableViewCell> makeCell(TableView& table, const std::string& identifier, double checkX)
{
    auto cell = TableViewCell::create(TableViewCellStyle::Default, identifier);
    // A grouped table insets its rows on both sides, so the cell is that much narrower: e.g. a
    // 320-wide table with a 10-point inset gives a 300-wide cell.
    double inset = table.style() == TableViewStyle::Grouped ? table.groupedInset() : 0;
    cell->setFrame(Rect(0, 0, std::max(0.0, table.bounds().width() - 2 * inset), TableView::kDefaultRowHeight));
    cell->contentView()->setFrame(cell->bounds());
    auto check = Label::create(Rect(checkX, 5, 25, TableView::kDefaultRowHeight - 10));
    check->setTag(kCheckTag);
    check->setFont(Font::systemFont(24));
    check->setHighlightedTextColor(Color::white());
    cell->contentView()->addSubview(check);
    return cell;
}

std::shared_ptr<Label> addNameLabel(TableViewCell& cell)
{
    auto name = Label::create(Rect(35, 5, std::max(0.0, cell.bounds().width() - 70), TableView::kDefaultRowHeight - 10));
    name->setTag(kContentTag);
    name->setHighlightedTextColor(Color::white());
    name->setAutoresizingMask(AutoresizingFlexibleWidth);
    cell.contentView()->addSubview(name);
    return name;
}

std::shared_ptr<Label> checkLabel(TableViewCell& cell)
{
    // Empty when the cell holds no label with the check tag.
    return std::dynamic_pointer_cast<Label>(cell.contentView()->viewWithTag(kCheckTag));
}

}
