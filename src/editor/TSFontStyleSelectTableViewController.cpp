/*
 * Lists the faces of one family, each shown in its own face at 16 points. The face names are read
 * when the view loads, so the family must be set before then. A tap builds a font from that face
 * at the selected font's size, reports it to the delegate and reloads the table to move the check.
 */
#include "editor/TSFontStyleSelectTableViewController.h"

#include "editor/TSListCells.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Label.h"

using namespace platform;

namespace {
constexpr const char* kFontStyleCellIdentifier = "FontStyleSelectTableCell";
constexpr double kFontStyleNameSize = 16;
}

TSFontStyleSelectTableViewController::TSFontStyleSelectTableViewController()
{
    setContentSizeForViewInPopover({ 320, 320 });
}

void TSFontStyleSelectTableViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // The list is made for one family; without it there is nothing to offer.
    if (m_fontFamilyName.empty())
        log("The font face list was shown without a font family");
    // Read here rather than in the constructor because the family is set after construction;
    // changing the family later does not refresh this list.
    m_fontNames = Font::fontNames(m_fontFamilyName);
    if (title().empty())
        setTitle(m_fontFamilyName);
}

int TSFontStyleSelectTableViewController::tableView_numberOfRowsInSection(TableView&, int)
{
    return static_cast<int>(m_fontNames.size());
}

std::shared_ptr<TableViewCell> TSFontStyleSelectTableViewController::tableView_cellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kFontStyleCellIdentifier);
    if (!cell) {
        cell = TSListCells::makeCell(tableView, kFontStyleCellIdentifier, 10);
        TSListCells::addNameLabel(*cell);
    }
    const std::string& face = m_fontNames[static_cast<std::size_t>(indexPath.row)];
    // Compares the full face name, unlike the family list, so only the exact face is checked.
    TSListCells::checkLabel(*cell)->setText(face == m_selectedFont.name() ? TSListCells::kCheck : "");
    if (auto name = std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(TSListCells::kContentTag))) {
        name->setText(face);
        name->setFont(Font(face, kFontStyleNameSize));
    }
    return cell;
}

void TSFontStyleSelectTableViewController::tableView_didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    // The size carries over from the font the list was given.
    m_selectedFont = Font(m_fontNames[static_cast<std::size_t>(indexPath.row)], m_selectedFont.pointSize());
    if (auto listener = delegate())
        listener->fontStyleSelectTableViewController_didSelectFont(*this, m_selectedFont);
    tableView.reloadData();
}
