#pragma once

// Private to the desktop backend: the tooltip of the view under the pointer. A view shows
// the tooltip of the nearest view up its chain that has one; a page shows its own.

#include "platform/graphics/Geometry.h"

#include <optional>
#include <string>

namespace platform {
class Window;
}

namespace platform::gtk {

struct ToolTip {
    std::string text;
    // The view's place in the window, where the tooltip stays while the pointer moves.
    Rect area;
};

std::optional<ToolTip> toolTipAt(Window& window, Point point);

}
