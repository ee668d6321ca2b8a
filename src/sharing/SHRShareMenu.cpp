#include "sharing/SHRShareMenu.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "sharing/SHR.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRSharer.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr std::array<const char*, SHRShareMenu::kSectionCount> kSectionKeys { "actions", "services" };
constexpr std::array<const char*, SHRShareMenu::kSectionCount> kSectionTitles { "Content Actions", "Sharing Services" };

}

SHRShareMenu::SHRShareMenu()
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
    int type = m_item ? m_item->shareType : SHRShareTypeUndefined;
    for (auto& className : SHR::sharersListForKey(key)) {
        auto sharer = SHRSharer::sharerNamed(className);
        if (!sharer || !sharer->canShare() || !sharer->canShareType(type))
            continue;
        rows.push_back(Row { className, sharer->sharerTitle() });
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return text::compare(a.name, b.name, CompareOptions::CaseInsensitive) < 0;
    });
    return rows;
}

void SHRShareMenu::rebuildTableDataAnimated(bool animated)
{
    for (std::size_t at = 0; at < kSectionCount; ++at)
        m_tableData[at] = section(kSectionKeys[at]);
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
        if (m_exclusions.contains(chosen->className))
            m_exclusions.erase(chosen->className);
        else
            m_exclusions[chosen->className] = Value("1");
        tableDataChanged(false);
        return;
    }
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
    UserDefaults::standard().set(kSHRExcludedKey, Value(m_exclusions));
    m_editing = false;
    rebuildTableDataAnimated(true);
}

SHRNavigationItem SHRShareMenu::navigationItem()
{
    std::weak_ptr<SHRShareMenu> weak = sharedAs<SHRShareMenu>();
    auto left = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel);
    left->setAction(weak, "cancel", [weak](BarButtonItem&) { if (auto self = weak.lock()) self->cancel(); });
    auto right = BarButtonItem::withTitle(shrLocalizedString("Logout All Services"));
    right->setAction(weak, "edit", [weak](BarButtonItem&) { if (auto self = weak.lock()) self->edit(); });
    return SHRNavigationItem { title(), left, right };
}
