#pragma once

// What a screen reader is told of a view when its kind alone does not say it: a plain
// name, a longer description, the role it plays (an icon that acts as a button, a pop-up
// message that is an alert) and whether a still finger opens a menu on it. Kept beside
// the view tree, as tooltips are: only the views the interface names carry one, and a view
// that goes away takes its entry along. The desktop window reads it when it builds the
// tree a screen reader sees.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;

enum class AccessibleRole {
    // Decided by the view's kind (a button is a button, a label a label).
    Automatic,
    Button,
    ToggleButton,
    MenuItem,
    // An item of a list (a launcher icon in its row).
    ListItem,
    // Containers: the controls inside are read as the items of a menu (the halo's ring)
    // or of a list (a launcher row), the container named by its own name.
    Menu,
    List,
    // A message shown for a while; it is announced when it comes.
    Alert,
    // Not shown to a screen reader at all (pictures, curtains, decoration).
    Hidden,
};

struct Accessibility {
    std::string name;
    std::string description;
    AccessibleRole role { AccessibleRole::Automatic };
    // A still finger on the view opens a menu.
    bool holdOpensMenu { false };
    // The words of another view (a title field, a label) said after the name: "Document:
    // Shopping list".
    std::weak_ptr<const View> labelledBy;
    // The names of a segmented control's segments, where their titles are signs ("<", ">").
    // An empty one leaves the segment named by the title it shows (a count: "1/3").
    std::vector<std::string> segmentNames;
    // Shown dimmed: read, but not usable now (a halo item that does not apply here).
    bool unavailable { false };
    // A grip a finger drags up and down (a pane's, on its bar): the Up and Down keys drag it
    // this many points. It takes the keyboard though it takes no touches itself.
    double arrowDragStep { 0 };
};

// The notification the announcements are posted as, its "text" the words to say.
inline constexpr const char* kAccessibilityAnnouncementNotification = "AccessibilityAnnouncement";

// The notification a request for the keyboard is posted as, the view its sender.
inline constexpr const char* kAccessibilityFocusRequestNotification = "AccessibilityFocusRequest";

// What a person opened takes the keyboard of a person using one (the launcher's search
// field, the about screen) as soon as it shows, and gives it back where it was once it
// goes.
void moveAccessibilityFocus(const View& view);

// Tells a screen reader, without moving the keyboard, what happened that the screen shows
// only in passing: a count, a page loaded, the panes rearranged, reading aloud paused.
void announceForAccessibility(std::string text);

void setAccessibility(const View& view, Accessibility accessibility);
// Sets only the name, keeping what else the view has.
void setAccessibleName(const View& view, std::string name);
std::optional<Accessibility> accessibilityOf(const View& view);

}
