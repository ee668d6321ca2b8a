/*
 * Gives the share menu a clear table without separator lines over the sharing picture, and puts
 * the same picture behind the buttons of action sheets it is delegate of.
 */
#include "sharing/SHRCustomShareMenu.h"

#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"

using namespace platform;

void SHRCustomShareMenu::viewDidLoad()
{
    // The base look is not wanted here: the picture alone, without lines.
    addBarButtons();
    auto table = tableView();
    // Rows stay selectable while the table is in editing mode.
    table->setAllowsSelectionDuringEditing(true);
    table->setSeparatorColor(Color::clear());
    table->setBackgroundColor(Color::clear());
    table->setBackgroundView(std::make_shared<ImageView>(Image::named("shareWithBkg.png")));
}

void SHRCustomShareMenu::willPresentActionSheet(ActionSheet& sheet)
{
    auto backdrop = std::make_shared<ImageView>(Image::named("shareWithBkg.png"));
    // The picture resizes with the sheet and is sent to the back so the buttons stay on top.
    backdrop->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    sheet.addSubview(backdrop);
    sheet.sendSubviewToBack(backdrop);
}
