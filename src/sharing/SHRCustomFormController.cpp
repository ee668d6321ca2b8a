/*
 * Restyles the base form: after the base view loads it clears the background, sets grey separators
 * and puts the sharing picture behind the table. It also builds footers and styled cells on
 * request. A footer view exists only for sections that have footer text, and the footer height
 * follows the same test, so the height and the view always agree.
 */
#include "sharing/SHRCustomFormController.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <cmath>

using namespace platform;

void SHRCustomFormController::viewDidLoad()
{
    SHRFormController::viewDidLoad();
    view()->setBackgroundColor(Color::clear());
    tableView()->setSeparatorColor(separatorColor());
    tableView()->setBackgroundView(std::make_shared<ImageView>(Image::named("shareWithBkg.png")));
}

double SHRCustomFormController::tableView_heightForFooterInSection(std::size_t section) const
{
    return tableView_titleForFooterInSection(section) ? kFooterHeight : 0;
}

std::shared_ptr<View> SHRCustomFormController::tableView_viewForFooterInSection(std::size_t section) const
{
    auto text = tableView_titleForFooterInSection(section);
    if (!text)
        return nullptr;
    // Before the view is loaded a width of 320 is assumed; the 300 wide label is centred, e.g.
    // width 320 gives x = 10.
    double width = isViewLoaded() ? const_cast<SHRCustomFormController*>(this)->view()->bounds().width() : 320;
    auto footer = View::create(Rect(0, 0, width, kFooterHeight));
    auto label = Label::create(Rect(std::round(width / 2 - 150), 0, 300, kFooterHeight));
    label->setFont(Font::systemFont(13));
    label->setTextColor(Color::grey(0.5, 1));
    label->setTextAlignment(TextAlignment::Center);
    // Zero lines lets long footer text wrap within the 50 point height.
    label->setNumberOfLines(0);
    label->setBackgroundColor(Color::clear());
    label->setText(*text);
    footer->addSubview(label);
    return footer;
}

std::shared_ptr<SHRFormFieldCell> SHRCustomFormController::styledCellForRowAtIndexPath(std::size_t section, std::size_t row)
{
    // Styles the cell each time it is fetched, whether the base returns a shown, new or reused
    // cell; rows outside the form give null and are left alone.
    auto cell = tableView_cellForRowAtIndexPath(section, row);
    if (cell) {
        cell->textLabel()->setFont(Font::boldSystemFont(16));
        cell->textLabel()->setTextColor(Color::darkGrayColor());
        cell->setBackgroundColor(cellBackgroundColor());
    }
    return cell;
}
