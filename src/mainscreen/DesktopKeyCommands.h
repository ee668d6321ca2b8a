#pragma once

// The desktop keyboard shortcuts of the main screen: the keys people expect of a browser
// and an editor, each sending the command its tool bar button or halo item sends, so it
// behaves the same (while the back button is disabled Alt+Left does nothing). The help
// document lists them.

#include "platform/ui/KeyCommand.h"

#include <memory>
#include <vector>

class LumorandeViewController;

namespace mainscreen {

std::vector<platform::KeyCommand> desktopKeyCommands(const std::shared_ptr<LumorandeViewController>& controller);

}
