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
    std::vector<std::string> segmentNames;
};

void setAccessibility(const View& view, Accessibility accessibility);
// Sets only the name, keeping what else the view has.
void setAccessibleName(const View& view, std::string name);
std::optional<Accessibility> accessibilityOf(const View& view);

}
