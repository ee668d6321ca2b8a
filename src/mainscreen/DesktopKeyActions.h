#pragma once

// What the desktop keys (mainscreen/DesktopKeyCommands.h) do to the main screen: each goes
// through the operation its control or halo item runs, so a key and a tap behave alike.
// The keys hold the screen weakly and do nothing once it is gone.

#include "mainscreen/DesktopKeyCommands.h"

#include <memory>

class LumorandeViewController;

namespace platform {
class Window;
}

namespace mainscreen {

DesktopKeyActions desktopKeyActionsOf(const std::shared_ptr<LumorandeViewController>& screen);

// Gives the window the screen's keys, and each control a key stands for its shortcut
// (platform::keyShortcutOf), which the screen-reader tree describes the control with.
void installDesktopKeys(const std::shared_ptr<platform::Window>& window, const std::shared_ptr<LumorandeViewController>& screen);

}
