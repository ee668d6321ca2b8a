/*
 * Declares the colour list and its delegate protocol. The owner sets the selected colour before
 * showing the list, and the list reports each tap to a delegate it holds weakly, so an owner that
 * is gone gets no report.
 */
#pragma once

// TSColourSelectTableViewController: the text style picker's list of thirteen named
// colours; the chosen one carries a check mark and is reported to the delegate.

#include "platform/graphics/Color.h"
#include "platform/ui/TableViewController.h"

#include <memory>
#include <vector>

class TSColourSelectTableViewController;

// Receives the list itself and the colour just chosen, after the list's own selection has changed.
class TSColourSelectTableViewControllerDelegate {
public:
    virtual ~TSColourSelectTableViewControllerDelegate() = default;
    virtual void colourSelectTableViewController_didSelectColour(TSColourSelectTableViewController& list, const platform::Color& colour)
        = 0;
};

class TSColourSelectTableViewController : public platform::TableViewController {
public:
    TSColourSelectTableViewController();

    // Empty once the delegate has been released; callers check before use.
    std::shared_ptr<TSColourSelectTableViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TSColourSelectTableViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::vector<platform::Color>& availableColours() const { return m_availableColours; }
    const platform::Color& selectedColour() const { return m_selectedColour; }
    // Only stores the colour; rows on screen show it after the next reload.
    void setSelectedColour(platform::Color colour) { m_selectedColour = colour; }

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    int tableView_numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    // The popover size the constructor sets: 320 by 240.
    static constexpr platform::Size kContentSize { 320, 240 };

private:
    std::weak_ptr<TSColourSelectTableViewControllerDelegate> m_delegate;
    std::vector<platform::Color> m_availableColours;
    // Black until set, and black is also the first listed colour, so that row is checked by
    // default.
    platform::Color m_selectedColour { platform::Color::black() };
};
