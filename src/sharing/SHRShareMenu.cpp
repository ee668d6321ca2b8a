/*
 * Presents a grouped table of the sharers that can take one item. The sharers come from two
 * registry lists and are filtered by the user's exclusions. section() collects and sorts the rows,
 * and rebuildTableDataAnimated fills m_tableData and drops excluded sharers unless editing. The
 * table callbacks read only m_tableData, through rowDataAtIndexPath and numberOfRowsInSection.
 * While editing, a tap toggles a sharer in m_exclusions and save() writes them to the user
 * defaults; otherwise a tap hides the menu and hands the item to the chosen sharer.
 */
#include "sharing/SHRShareMenu.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "sharing/SHR.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRSharer.h"

#include <algorithm>

using namespace platform;

namespace {

// Indexed in step with kSectionTitles and m_tableData: section 0 lists the "actions" sharers and
// section 1 the "services" ones.
constexpr std::array<const char*, SHRShareMenu::kSectionCount> kSectionKeys { "actions", "services" };
constexpr std::array<const char*, SHRShareMenu::kSectionCount> kSectionTitles { "Content Actions", "Sharing Services" };

}

SHRShareMenu::SHRShareMenu() : TableViewController(TableViewStyle::Grouped)
{
    setTitle(shrLocalizedString("Share with..."));
}

void SHRShareMenu::setItem(std::shared_ptr<SHRItem> item)
{
    m_item = std::move(item);
    rebuildTableDataAnimated(false);
}

std::vector<SHRShareMenu::Row> SHRShareMenu::section(const std::string& key) const
{
    std::vector<Row> rows;
    // With no item the type is SHRShareTypeUndefined, and canShareType is false for anything but
    // its four types.
    int type = m_item ? m_item->shareType : SHRShareTypeUndefined;
    for (auto& className : SHR::sharersListForKey(key)) {
        auto sharer = SHRSharer::sharerNamed(className);
        // A name the registry does not know yields no sharer and is skipped, as is any sharer that
        // cannot share or cannot take the type.
        if (!sharer || !sharer->canShare() || !sharer->canShareType(type))
            continue;
        rows.push_back(Row { className, sharer->sharerTitle() });
    }
    // The sort is stable, so names that are equal but for case keep their registry order; "blog"
    // sorts before "Bookmarks".
    std::stable_sort(rows.begin(), rows.end(),
        [](const Row& a, const Row& b) { return text::compare(a.name, b.name, CompareOptions::CaseInsensitive) < 0; });
    return rows;
}

void SHRShareMenu::rebuildTableDataAnimated(bool animated)
{
    for (std::size_t at = 0; at < kSectionCount; ++at)
        m_tableData[at] = section(kSectionKeys[at]);
    // Exclusions are reread on each rebuild. A missing default gives an empty dictionary, so
    // nothing is left out.
    m_exclusions = UserDefaults::standard().dictionary(kSHRExcludedKey).value_or(Dictionary {});
    // While editing every row stays, so that each can be switched.
    if (!m_editing) {
        for (auto& rows : m_tableData)
            std::erase_if(rows, [&](const Row& row) { return m_exclusions.contains(row.className); });
    }
    tableDataChanged(animated);
}

std::optional<SHRShareMenu::Row> SHRShareMenu::rowDataAtIndexPath(std::size_t section, std::size_t row) const
{
    if (section >= kSectionCount || row >= m_tableData[section].size())
        return std::nullopt;
    return m_tableData[section][row];
}

std::size_t SHRShareMenu::numberOfRowsInSection(std::size_t section) const
{
    return section < kSectionCount ? m_tableData[section].size() : 0;
}

std::optional<std::string> SHRShareMenu::titleForHeaderInSection(std::size_t section) const
{
    // An empty section gets no header. This also covers an out-of-range section, whose count is 0,
    // so kSectionTitles is never indexed past its end.
    if (numberOfRowsInSection(section) == 0)
        return std::nullopt;
    return shrLocalizedString(kSectionTitles[section]);
}

void SHRShareMenu::didSelectRow(std::size_t section, std::size_t row)
{
    auto chosen = rowDataAtIndexPath(section, row);
    if (!chosen)
        return;
    if (m_editing) {
        // Only the in-memory dictionary changes, keyed by class name; only presence matters, not
        // the "1". Nothing is stored until save(), and the reload redraws the switch.
        if (m_exclusions.contains(chosen->className))
            m_exclusions.erase(chosen->className);
        else
            m_exclusions[chosen->className] = Value("1");
        tableDataChanged(false);
        return;
    }
    // Holds the menu alive until the item is handed on, since hiding it may drop the last other
    // reference.
    auto keep = sharedAs<SHRShareMenu>();
    // The menu goes first: the sharer's own screen waits for it to be gone.
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    SHRSharer::shareItem(chosen->className, m_item);
}

void SHRShareMenu::cancel()
{
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

void SHRShareMenu::edit()
{
    SHR::currentHelper().logout();
}

void SHRShareMenu::save()
{
    // Written before the rebuild, because the rebuild rereads the exclusions from the user
    // defaults.
    UserDefaults::standard().set(kSHRExcludedKey, Value(m_exclusions));
    m_editing = false;
    if (isViewLoaded())
        tableView()->setEditing(false, true);
    rebuildTableDataAnimated(true);
    std::weak_ptr<SHRShareMenu> weak = sharedAs<SHRShareMenu>();
    auto editButton = BarButtonItem::withTitle(shrLocalizedString("Edit"));
    // The button captures the menu weakly, so the navigation item does not keep the menu alive.
    editButton->setAction(weak, "edit", [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->edit();
    });
    navigationItem()->setRightBarButtonItem(editButton);
}

// MARK: The table

void SHRShareMenu::addBarButtons()
{
    // Both actions hold the menu weakly, so a tap after the menu is gone does nothing.
    std::weak_ptr<SHRShareMenu> weak = sharedAs<SHRShareMenu>();
    auto cancelButton = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel);
    cancelButton->setAction(weak, "cancel", [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->cancel();
    });
    auto logoutButton = BarButtonItem::withTitle(shrLocalizedString("Logout All Services"));
    logoutButton->setAction(weak, "edit", [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->edit();
    });
    navigationItem()->setLeftBarButtonItem(cancelButton);
    navigationItem()->setRightBarButtonItem(logoutButton);
}

void SHRShareMenu::viewDidLoad()
{
    addBarButtons();
    auto table = tableView();
    // Without this, taps in editing mode would not reach didSelectRow to switch a sharer.
    table->setAllowsSelectionDuringEditing(true);
    table->setSeparatorColor(Color::grey(155.0 / 255, 1));
    table->setBackgroundView(std::make_shared<ImageView>(Image::named("shareWithBkg.png")));
}

void SHRShareMenu::tableDataChanged(bool)
{
    // Before the view loads there is no table to reload; the animation flag is not used.
    if (isViewLoaded())
        tableView()->reloadData();
}

std::optional<int> SHRShareMenu::numberOfSectionsInTableView(TableView&)
{
    return static_cast<int>(kSectionCount);
}

int SHRShareMenu::tableView_numberOfRowsInSection(TableView&, int section)
{
    // A negative section gives 0 rows rather than being cast to a huge unsigned index.
    return section < 0 ? 0 : static_cast<int>(numberOfRowsInSection(static_cast<std::size_t>(section)));
}

std::shared_ptr<TableViewCell> SHRShareMenu::tableView_cellForRowAtIndexPath(TableView& table, const IndexPath& path)
{
    // Cells are reused, so every property below is set each time. The editing accessory is cleared
    // as well, or a reused cell would keep an old switch.
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell)
        cell = TableViewCell::create(TableViewCellStyle::Default, "Cell");
    auto row = rowDataAtIndexPath(static_cast<std::size_t>(path.section), static_cast<std::size_t>(path.row));
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->textLabel()->setText(row ? row->name : std::string());
    cell->textLabel()->setFont(Font::boldSystemFont(16));
    cell->textLabel()->setTextColor(Color::darkGrayColor());
    cell->setBackgroundColor(Color::grey(215.0 / 255, 1));
    if (m_editing && row) {
        // The switch shows the choice; the row takes the tap.
        auto toggle = std::make_shared<Switch>();
        toggle->setUserInteractionEnabled(false);
        // On means the sharer is shown, that is, not excluded.
        toggle->setOn(!m_exclusions.contains(row->className), false);
        cell->setEditingAccessoryView(toggle);
    } else {
        cell->setEditingAccessoryView(nullptr);
    }
    return cell;
}

std::optional<std::string> SHRShareMenu::tableView_titleForHeaderInSection(TableView&, int section)
{
    return section < 0 ? std::nullopt : titleForHeaderInSection(static_cast<std::size_t>(section));
}

void SHRShareMenu::tableView_didSelectRowAtIndexPath(TableView& table, const IndexPath& path)
{
    // While editing, the menu stays up, so the highlight is removed; otherwise the menu hides
    // anyway.
    if (m_editing)
        table.deselectRowAtIndexPath_animated(path, true);
    didSelectRow(static_cast<std::size_t>(path.section), static_cast<std::size_t>(path.row));
}

std::optional<TableViewCellEditingStyle> SHRShareMenu::tableView_editingStyleForRowAtIndexPath(TableView&, const IndexPath&)
{
    // There are no delete or insert controls and no indent: in editing mode each row shows only
    // its switch.
    return TableViewCellEditingStyle::None;
}

std::optional<bool> SHRShareMenu::tableView_shouldIndentWhileEditingRowAtIndexPath(TableView&, const IndexPath&)
{
    return false;
}
