/*
 * Lists each accessible node of the window that has no name and is not a label, one message per
 * node. Each message names the view as LayoutCheck does, adds its segment and whether it is a bar
 * item, and gives its frame cut to whole numbers.
 */
#include "AccessibleNameCheck.h"

#include "support/LayoutCheck.h"

#include "platform/gtk/AccessibleNodes.h"
#include "platform/ui/Window.h"

namespace journey {

std::vector<std::string> unnamedControls(const testsupport::MainScreenUnderTest& screen, platform::Window& window)
{
    LayoutCheck names(screen, window);
    std::vector<std::string> faults;
    for (const auto& node : platform::gtk::accessibleNodes(window)) {
        if (!node.name.empty() || node.role == platform::gtk::NodeRole::Label)
            continue;
        auto view = node.view.lock();
        // A view freed since the nodes were gathered reads as "a view that went" in place of a
        // name.
        std::string what = view ? names.nameOf(*view) : std::string("a view that went");
        if (node.segment >= 0)
            what += ", segment " + std::to_string(node.segment);
        if (node.item.lock())
            what += ", a bar item";
        const platform::Rect& frame = node.frame;
        faults.push_back(what + " at (" + std::to_string(int(frame.minX())) + ", " + std::to_string(int(frame.minY())) + ", "
            + std::to_string(int(frame.width())) + " x " + std::to_string(int(frame.height())) + ") has no name a screen reader says");
    }
    return faults;
}

}
