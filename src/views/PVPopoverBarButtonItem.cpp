#include "views/PVPopoverBarButtonItem.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Toolbar.h"

using namespace platform;

namespace PVPopoverBarButtonItem {

std::shared_ptr<View> superview(const BarButtonItem& item)
{
    return item.toolbar();
}

Rect frameInView(const BarButtonItem& item, const View* view)
{
    // The bar lays its items out itself and knows each one's place.
    return item.frameInView(view);
}

}
