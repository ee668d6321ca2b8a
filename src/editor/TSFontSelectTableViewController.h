#pragma once

// TSFontSelectTableViewController: every font family of the system, each name shown in
// its own family; the chosen family carries a check mark. Tapping a row chooses the
// family at the selected font's size; a family with several faces offers its face list
// through the row's detail button.

#include "editor/TSFontStyleSelectTableViewController.h"

#include "platform/graphics/Font.h"
#include "platform/ui/TableViewController.h"

#include <memory>
#include <string>
#include <vector>

class TSFontSelectTableViewController;

class TSFontSelectTableViewControllerDelegate {
public:
    virtual ~TSFontSelectTableViewControllerDelegate() = default;
    virtual void fontSelectTableViewController_didSelectFont(TSFontSelectTableViewController& list, const platform::Font& font) = 0;
};

class TSFontSelectTableViewController : public platform::TableViewController, public TSFontStyleSelectTableViewControllerDelegate {
public:
    TSFontSelectTableViewController();

    std::shared_ptr<TSFontSelectTableViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TSFontSelectTableViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::vector<std::string>& fontFamilyNames() const { return m_fontFamilyNames; }
    const platform::Font& selectedFont() const { return m_selectedFont; }
    void setSelectedFont(platform::Font font) { m_selectedFont = std::move(font); }

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    int tableView_numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void tableView_accessoryButtonTappedForRowWithIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    void fontStyleSelectTableViewController_didSelectFont(TSFontStyleSelectTableViewController& list, const platform::Font& font) override;

private:
    std::weak_ptr<TSFontSelectTableViewControllerDelegate> m_delegate;
    std::vector<std::string> m_fontFamilyNames;
    platform::Font m_selectedFont;
};
