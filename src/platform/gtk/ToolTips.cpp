/*
 * Walks from the view under the point up through its superviews. It returns the first non-empty
 * tooltip, with that view's bounds in window coordinates. A WebKit web view on the way ends the
 * search with no tooltip.
 */
#include "platform/gtk/ToolTips.h"

#include "platform/gtk/WebViewWebKit.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/Window.h"

namespace platform::gtk {

std::optional<ToolTip> toolTipAt(Window& window, Point point)
{
    for (auto view = window.hitTest(point, nullptr); view; view = view->superview()) {
        if (dynamic_cast<WebViewWebKit*>(view.get()))
            return std::nullopt;
        if (std::string text = toolTipOf(*view); !text.empty())
            return ToolTip { std::move(text), view->convertRectToView(view->bounds(), nullptr) };
    }
    return std::nullopt;
}

}
