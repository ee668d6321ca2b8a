/*
 * Declares the face list and its delegate protocol. Before the view loads, the owner sets the
 * family name, the selected font and a weakly held delegate; the list then reports each chosen
 * face at the selected font's size.
 */
#pragma once

// TSFontStyleSelectTableViewController: the faces of one font family, each shown in its
// own face; the chosen face carries a check mark and is reported to the delegate at the
// selected font's size.

#include "platform/graphics/Font.h"
#include "platform/ui/TableViewController.h"

#include <memory>
#include <string>
#include <vector>

class TSFontStyleSelectTableViewController;

// Called after the list's selected font has been replaced, with that new font.
class TSFontStyleSelectTableViewControllerDelegate {
public:
    virtual ~TSFontStyleSelectTableViewControllerDelegate() = default;
    virtual void fontStyleSelectTableViewController_didSelectFont(TSFontStyleSelectTableViewController& list, const platform::Font& font)
        = 0;
};

class TSFontStyleSelectTableViewController : public platform::TableViewController {
public:
    TSFontStyleSelectTableViewController();

    // Empty once the delegate is gone; reports are then dropped.
    std::shared_ptr<TSFontStyleSelectTableViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TSFontStyleSelectTableViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::string& fontFamilyName() const { return m_fontFamilyName; }
    // Read when the view loads; setting it afterwards leaves the face names as they were.
    void setFontFamilyName(std::string name) { m_fontFamilyName = std::move(name); }
    // Empty until the view has loaded.
    const std::vector<std::string>& fontNames() const { return m_fontNames; }
    const platform::Font& selectedFont() const { return m_selectedFont; }
    // Its size is given to every chosen face; its name decides which row is checked.
    void setSelectedFont(platform::Font font) { m_selectedFont = std::move(font); }

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    int tableView_numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

private:
    std::weak_ptr<TSFontStyleSelectTableViewControllerDelegate> m_delegate;
    std::string m_fontFamilyName;
    std::vector<std::string> m_fontNames;
    platform::Font m_selectedFont;
};
