/*
 * Serves the voice list from VoiceTable, with one section per voice and one row in each section.
 * Each cell is titled with the voice's text in a fixed colour. The popover size is set at
 * construction and the row height when the view loads. A tap reports the section, not the row, to
 * a delegate held weakly.
 */
#include "speech/PVPopoverContentViewController.h"

#include "speech/VoiceTable.h"

#include "platform/ui/Label.h"

using namespace platform;

namespace {
const Color kVoiceTextColour = Color::rgb(0.8235, 0.9804, 1.0, 1.0);
}

PVPopoverContentViewController::PVPopoverContentViewController(TableViewStyle style) : TableViewController(style)
{
    setContentSizeForViewInPopover(kContentSize);
}

std::shared_ptr<PVPopoverContentViewController> PVPopoverContentViewController::initWithStyle(TableViewStyle style)
{
    return std::make_shared<PVPopoverContentViewController>(style);
}

void PVPopoverContentViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    auto table = tableView();
    table->setRowHeight(kRowHeight);
    // A clear, non-opaque table lets whatever lies behind it show through between and under the
    // cells.
    table->setBackgroundColor(Color::clear());
    table->setOpaque(false);
}

bool PVPopoverContentViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    // Only portrait orientation is accepted.
    return orientation == InterfaceOrientation::Portrait;
}

std::optional<int> PVPopoverContentViewController::numberOfSectionsInTableView(TableView&)
{
    // The count follows VoiceTable, so there are as many sections as there are voices.
    return static_cast<int>(VoiceTable::voices().size());
}

int PVPopoverContentViewController::tableView_numberOfRowsInSection(TableView&, int)
{
    return 1;
}

std::shared_ptr<TableViewCell> PVPopoverContentViewController::tableView_cellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    // Cells are reused under the identifier "Cell", and a new one is made only when none is free.
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell)
        cell = TableViewCell::create(TableViewCellStyle::Default, "Cell");
    auto voices = VoiceTable::voices();
    auto section = static_cast<std::size_t>(indexPath.section);
    // A section beyond the voice table gets an empty title instead of reading out of range.
    cell->textLabel()->setText(section < voices.size() ? std::string(voices[section].text) : std::string());
    cell->textLabel()->setTextColor(kVoiceTextColour);
    return cell;
}

void PVPopoverContentViewController::tableView_didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    // A delegate that no longer exists is skipped without any report.
    if (auto listener = delegate())
        listener->viewWithPopoverController_didSelectValue(*this, indexPath.section);
}

void PVPopoverContentViewController::showSelectedRow_inSection(int row, int section)
{
    // IndexPath takes the section first and the row second.
    tableView()->selectRowAtIndexPath_animated_scrollPosition(IndexPath { section, row }, false, TableViewScrollPosition::Middle);
}
