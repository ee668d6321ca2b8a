#pragma once

// PVPopoverContentViewController: the read-aloud voice list, shown in a popover over the
// speech toolbar. Each of the fourteen voices is a section of one row; choosing a row
// reports its section to the list's delegate.

#include "platform/ui/TableViewController.h"

#include <memory>

class PVPopoverContentViewController;

class PopoverTableDelegate {
public:
    virtual ~PopoverTableDelegate() = default;
    virtual void viewWithPopoverController_didSelectValue(PVPopoverContentViewController& list, long section) = 0;
};

class PVPopoverContentViewController : public platform::TableViewController {
public:
    explicit PVPopoverContentViewController(platform::TableViewStyle style = platform::TableViewStyle::Plain);
    static std::shared_ptr<PVPopoverContentViewController> initWithStyle(platform::TableViewStyle style);

    std::shared_ptr<PopoverTableDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PopoverTableDelegate> delegate) { m_delegate = std::move(delegate); }

    // Selects the row without animation and scrolls it to the middle of the list.
    void showSelectedRow_inSection(int row, int section);

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

    std::optional<int> numberOfSectionsInTableView(platform::TableView& tableView) override;
    int tableView_numberOfRowsInSection(platform::TableView& tableView, int section) override;
    std::shared_ptr<platform::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::TableView& tableView, const platform::IndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    static constexpr platform::Size kContentSize { 300, 659 };
    static constexpr double kRowHeight = 44;

private:
    std::weak_ptr<PopoverTableDelegate> m_delegate;
};
