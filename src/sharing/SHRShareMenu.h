#pragma once

// SHRShareMenu: the full choice of where an item goes: a grouped table of every sharer that
// exists, can share and takes the item's type, in two sections from the sharer registry
// ("Content Actions", then "Sharing Services"), each sorted by name. Sharers the user
// switched off (the "SHRExcluded" user default) are left out. Choosing a row hands the
// item to that sharer and hides the menu; Cancel hides it; the right-hand button logs out
// of every service.

#include "platform/foundation/Value.h"
#include "sharing/SHRNavigationController.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SHRItem;

class SHRShareMenu : public platform::ViewController, public SHRNavigationItemSource {
public:
    struct Row {
        std::string className;
        std::string name;
    };
    static constexpr std::size_t kSectionCount = 2;

    SHRShareMenu();

    const std::shared_ptr<SHRItem>& item() const { return m_item; }
    // Rebuilds the table, without animation.
    void setItem(std::shared_ptr<SHRItem> item);

    void rebuildTableDataAnimated(bool animated);
    std::vector<Row> section(const std::string& key) const;
    std::optional<Row> rowDataAtIndexPath(std::size_t section, std::size_t row) const;
    const std::array<std::vector<Row>, kSectionCount>& tableData() const { return m_tableData; }
    const platform::Dictionary& exclusions() const { return m_exclusions; }
    bool isEditing() const { return m_editing; }

    std::size_t numberOfRowsInSection(std::size_t section) const;
    std::optional<std::string> titleForHeaderInSection(std::size_t section) const;
    void didSelectRow(std::size_t section, std::size_t row);

    void cancel();
    void edit();
    void save();

    SHRNavigationItem navigationItem() override;

protected:
    // Tells the table view that the data changed; `animated` when rows come or go.
    virtual void tableDataChanged(bool) { }

private:
    std::shared_ptr<SHRItem> m_item;
    std::array<std::vector<Row>, kSectionCount> m_tableData;
    platform::Dictionary m_exclusions;
    bool m_editing { false };
};
