#pragma once

// TableViewController: a screen that is one table view, and that table's data source and
// delegate. The table loads its rows when the screen first appears; later appearances
// clear the selection, unless told not to.

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace platform {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return m_style; }
    // The view, loaded on first use.
    std::shared_ptr<TableView> tableView();

    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelection; }
    void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelection = clears; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // An empty table until a subclass says otherwise.
    int tableView_numberOfRowsInSection(TableView&, int) override { return 0; }
    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView&, const IndexPath&) override { return nullptr; }

private:
    TableViewStyle m_style;
    bool m_clearsSelection { true };
    bool m_appearedBefore { false };
};

}
