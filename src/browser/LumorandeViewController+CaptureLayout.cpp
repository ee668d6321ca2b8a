// The panes' layout for a picture of one of them: a new library icon and a read-later
// copy draw the pane the user works in, so it and the panes after it move to the top and
// the panes before it shrink to their bars at the bottom. Callers note the origins first
// and put them back when the picture is taken.

#include "mainscreen/LumorandeViewController.h"

#include "platform/ui/View.h"

using namespace platform;

namespace {

constexpr double kBarHeight = 44;

}

std::array<double, 3> LumorandeViewController::paneOrigins()
{
    std::array<double, 3> origins {};
    for (int n = 1; n <= 3; ++n) {
        if (auto& view = pane(n)->browserView)
            origins[static_cast<std::size_t>(n - 1)] = view->frame().origin.y;
    }
    return origins;
}

void LumorandeViewController::setPaneOrigins(const std::array<double, 3>& origins)
{
    for (int n = 1; n <= 3; ++n) {
        if (auto& view = pane(n)->browserView) {
            Rect frame = view->frame();
            frame.origin.y = origins[static_cast<std::size_t>(n - 1)];
            view->setFrame(frame);
        }
    }
}

void LumorandeViewController::layOutPanesForCapture(int number)
{
    if (number < 1 || number > 3)
        return;
    const double height = availableHeight();
    std::array<double, 3> origins {};
    // Pane 1 sits lowest, pane 2 one bar above it.
    for (int n = 1; n < number; ++n)
        origins[static_cast<std::size_t>(n - 1)] = height - kBarHeight * n;
    setPaneOrigins(origins);
    updateTabs();
    resizeWebViews();
}
