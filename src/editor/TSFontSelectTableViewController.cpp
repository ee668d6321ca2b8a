/*
 * Shows the system's font families, read once when the list is made, each row naming a family in
 * that family's own font at 16 points. A tap chooses the family at the current size and reports
 * it. The detail button, shown only for families with two or more faces, pushes a face list that
 * reports back here, and that face is passed on to this list's delegate the same way.
 */
#include "editor/TSFontSelectTableViewController.h"

#include "editor/TSListCells.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

using namespace platform;

namespace {
constexpr const char* kFontCellIdentifier = "FontSelectTableCell";
constexpr double kFontNameSize = 16;
}

// The family names are captured once here; the row count and order follow them.
TSFontSelectTableViewController::TSFontSelectTableViewController() : m_fontFamilyNames(Font::familyNames())
{
    setContentSizeForViewInPopover({ 320, 320 });
}

void TSFontSelectTableViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    if (title().empty())
        setTitle("Font");
}

int TSFontSelectTableViewController::tableView_numberOfRowsInSection(TableView&, int)
{
    return static_cast<int>(m_fontFamilyNames.size());
}

std::shared_ptr<TableViewCell> TSFontSelectTableViewController::tableView_cellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kFontCellIdentifier);
    if (!cell) {
        cell = TSListCells::makeCell(tableView, kFontCellIdentifier, 10);
        TSListCells::addNameLabel(*cell);
    }
    const std::string& family = m_fontFamilyNames[static_cast<std::size_t>(indexPath.row)];
    // Compares by family, so whichever face of a family is selected, that family's row gets the
    // check.
    TSListCells::checkLabel(*cell)->setText(family == m_selectedFont.familyName() ? TSListCells::kCheck : "");
    if (auto name = std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(TSListCells::kContentTag))) {
        name->setText(family);
        // A family that cannot be made into a font falls back to the system font, so the row still
        // shows its name.
        name->setFont(Font::named(family, kFontNameSize).value_or(Font::systemFont(kFontNameSize)));
    }
    cell->setAccessoryType(
        Font::fontNames(family).size() >= 2 ? TableViewCellAccessoryType::DetailDisclosureButton : TableViewCellAccessoryType::None);
    return cell;
}

void TSFontSelectTableViewController::tableView_didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    const std::string& family = m_fontFamilyNames[static_cast<std::size_t>(indexPath.row)];
    // Keeps the previous font's size; when no font can be named for the family, one is built from
    // the family name and that size directly.
    m_selectedFont = Font::named(family, m_selectedFont.pointSize()).value_or(Font(family, m_selectedFont.pointSize()));
    if (auto listener = delegate())
        listener->fontSelectTableViewController_didSelectFont(*this, m_selectedFont);
    tableView.reloadData();
}

void TSFontSelectTableViewController::tableView_accessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& indexPath)
{
    // A new face list for each tap, checked on the currently selected font.
    auto faces = std::make_shared<TSFontStyleSelectTableViewController>();
    faces->setFontFamilyName(m_fontFamilyNames[static_cast<std::size_t>(indexPath.row)]);
    faces->setSelectedFont(m_selectedFont);
    faces->setDelegate(std::static_pointer_cast<TSFontStyleSelectTableViewControllerDelegate>(sharedAs<TSFontSelectTableViewController>()));
    if (auto navigation = navigationController())
        navigation->pushViewController_animated(faces, true);
}

void TSFontSelectTableViewController::fontStyleSelectTableViewController_didSelectFont(
    TSFontStyleSelectTableViewController&, const Font& font)
{
    m_selectedFont = font;
    if (auto listener = delegate())
        listener->fontSelectTableViewController_didSelectFont(*this, m_selectedFont);
    // A face can be chosen while this list's view is not loaded; the reload is then skipped.
    if (isViewLoaded())
        tableView()->reloadData();
}
