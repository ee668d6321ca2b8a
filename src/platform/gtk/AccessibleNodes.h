#pragma once

// Private to the desktop backend: what a screen reader is to see of a window's view tree,
// worked out from the tree alone (nothing of GTK here). The visible views a person can use
// are walked depth first in subview order, which is the reading order and the Tab order:
// buttons, the segments of a segmented control, switches, text fields and search bars, the
// editable text views, the items of a tool bar, labels (read, not focused), the views the
// interface marked (a launcher icon, a halo item, a pop-up message) and the web views
// (which GTK exposes itself, in their place in the order). Pictures, curtains and the views
// marked hidden are left out.
//
// Each node's name is the first found of: the name the interface gave the view, its
// tooltip, a title that is words, a field's placeholder, a segment's title.
//
// Some nodes are read inside a container: the controls under a view the interface marked
// as a menu or a list, and the segments of a segmented control whose selection stays (a
// tab list).

#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class BarButtonItem;
class View;
class Window;
}

namespace platform::gtk {

enum class NodeRole {
    Button,
    ToggleButton,
    MenuItem,
    ListItem,
    // A segment of a segmented control whose selection stays.
    Tab,
    Switch,
    TextField,
    SearchField,
    // An editable text view (the document).
    TextView,
    Label,
    Alert,
    // A web view: the engine's own widget, named after its pane.
    WebPane,
    // A grip the Up and Down keys drag.
    Grip,
};

enum class GroupRole {
    Menu,
    List,
    TabList,
};

// The container a node is read in.
struct AccessibleGroup {
    GroupRole role { GroupRole::List };
    std::weak_ptr<View> view;
    std::string name;
};

struct AccessibleNode {
    NodeRole role { NodeRole::Button };
    std::weak_ptr<View> view;
    // A tool bar's item drawn by the bar itself (no view of its own).
    std::weak_ptr<BarButtonItem> item;
    // The segment of a segmented control, or -1.
    int segment { -1 };
    std::string name;
    std::string description;
    // The keys that do the same as the window's key list has them (platform::keyShortcutOf,
    // "Ctrl+R or F5"). A screen reader says them from their own property; as the
    // description too, they would be said twice.
    std::string keyShortcut;
    // Where it lies and where a tap on it goes, in window points.
    Rect frame;
    bool enabled { true };
    bool selected { false };
    bool checked { false };
    bool focusable { true };
    bool holdOpensMenu { false };
    // A grip's drag for each Up or Down key, in window points.
    double arrowDragStep { 0 };
    std::optional<AccessibleGroup> group;

    // The same control from one walk to the next: the view (or item) and the segment.
    std::pair<const void*, int> identity() const;
};

// The nodes a person can reach; those another view covers are left out (and their
// identities put in `covered`, where given).
std::vector<AccessibleNode> accessibleNodes(Window& window, std::vector<std::pair<const void*, int>>* covered = nullptr);

// Whether the title a control shows is words a screen reader can say (not "+" or "x").
bool isWords(const std::string& title);

}
