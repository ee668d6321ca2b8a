#pragma once

// Where a toolbar item is, for anchoring a popover to it: the bar it sits on and its
// frame in another view's coordinates. An item that is on no bar has no superview and an
// empty frame.

#include "platform/graphics/Geometry.h"

#include <memory>

namespace platform {
class BarButtonItem;
class View;
}

namespace PVPopoverBarButtonItem {

std::shared_ptr<platform::View> superview(const platform::BarButtonItem& item);
platform::Rect frameInView(const platform::BarButtonItem& item, const platform::View* view);

}
