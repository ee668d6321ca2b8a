#pragma once

// SHRShareMenu: the full choice of where an item goes: a grouped table of every sharer that
// exists, can share and takes the item's type, in two sections from the sharer registry
// ("Content Actions", then "Sharing Services"), each sorted by name. Sharers the user
// switched off (the "SHRExcluded" user default) are left out. Choosing a row hands the
// item to that sharer and hides the menu; Cancel hides it; the right-hand button logs out
// of every service.

#include "platform/foundation/Value.h"
#include "platform/ui/TableViewController.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SHRItem;

class SHRShareMenu : public platform::TableViewController {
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

    // The table.
    void viewDidLoad() override;
    std::optional<int> numberOfSectionsInTableView(platform::TableView&) override;
    int tableView_numberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::TableView& table, const platform::IndexPath& path) override;
    std::optional<std::string> tableView_titleForHeaderInSection(platform::TableView&, int section) override;
    void tableView_didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
    std::optional<platform::TableViewCellEditingStyle> tableView_editingStyleForRowAtIndexPath(
        platform::TableView&, const platform::IndexPath&) override;
    std::optional<bool> tableView_shouldIndentWhileEditingRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;

protected:
    // Cancel on the left, logging out of every service on the right.
    void addBarButtons();
    // Shows the data again once the table is on screen.
    void tableDataChanged(bool animated);

private:
    std::shared_ptr<SHRItem> m_item;
    std::array<std::vector<Row>, kSectionCount> m_tableData;
    platform::Dictionary m_exclusions;
    bool m_editing { false };
};
