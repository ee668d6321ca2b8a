/*
 * Supplies a table view as the screen's view, with this controller as both its data source and its
 * delegate. The first appearance reloads the table's data, and each later one deselects the
 * selected row when clearing is on.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace platform {

TableViewController::TableViewController(TableViewStyle style) : m_style(style)
{
}

std::shared_ptr<TableView> TableViewController::tableView()
{
    // This yields null if the view was replaced with something other than a table view.
    return std::dynamic_pointer_cast<TableView>(view());
}

void TableViewController::loadView()
{
    auto table = TableView::create(Screen::main().applicationFrame(), m_style);
    table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    auto self = sharedAs<TableViewController>();
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    setView(table);
}

void TableViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto table = tableView();
    if (!table)
        return;
    // The first appearance only loads rows, since no row can be selected yet.
    if (!m_appearedBefore) {
        m_appearedBefore = true;
        table->reloadData();
    } else if (m_clearsSelection) {
        if (auto selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath_animated(*selected, animated);
    }
}

}
