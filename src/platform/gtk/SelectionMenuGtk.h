#pragma once

// SelectionMenuGtk: the text-selection menu (platform/ui/MenuController.h) in the desktop
// window. A secondary click on a text view or text field of the view tree raises the menu
// over that view, shown as a row of buttons in a popover at the click. In a page, the
// engine's own context menu gets the menu's own items after its entries when the click lies
// on a selection. A menu the screen shows by itself (from a key, over a page's selection)
// comes as the popover at its target. A chosen item is performed through the menu; a menu
// closed without a choice hides it.

#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class View;
class Window;
}

namespace platform::gtk {

class SelectionMenuGtk {
public:
    // Shows its popover on `canvas` (the GtkWidget that shows `window`'s tree); `toCanvas`
    // places a rectangle of the window there; `changed` runs after the model changed.
    SelectionMenuGtk(
        void* canvas, std::shared_ptr<Window> window, std::function<Rect(const Rect&)> toCanvas, std::function<void()> changed);

    // A secondary click at a point of the window (and the same point on the canvas).
    void secondaryClick(Point inWindow, Point onCanvas);
    ~SelectionMenuGtk();
    SelectionMenuGtk(const SelectionMenuGtk&) = delete;
    SelectionMenuGtk& operator=(const SelectionMenuGtk&) = delete;

    // The buttons' titles while the popover is up, in order; empty otherwise.
    std::vector<std::string> shownTitles() const;
    // Chooses the button with this title, as a click on it does.
    bool choose(const std::string& title);
    // The popover (a GtkWidget) while it is up; null otherwise.
    void* popover() const;

    // A page's context menu (a WebKitContextMenu) for a click described by `hitTest` (a
    // WebKitHitTestResult) on the page's web view `view`.
    static void extendPageMenu(void* contextMenu, void* hitTest, const std::shared_ptr<View>& view);
    // The page's context menu went away.
    static void pageMenuDismissed();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}
