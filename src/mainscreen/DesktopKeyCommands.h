#pragma once

// The desktop keyboard shortcuts of the main screen: the keys people expect of a browser
// and an editor, each doing what its tool bar button or halo item does, so it behaves the
// same (while the back button is disabled Alt+Left does nothing). The help document lists
// them. What each key does comes from the window's owner, which knows the screen it shows.

#include "platform/ui/KeyCommand.h"

#include <functional>
#include <vector>

namespace mainscreen {

struct DesktopKeyActions {
    // The shared tool bar's buttons, acting on the current pane.
    std::function<void()> newAddress;
    std::function<void()> reload;
    std::function<void()> addBookmark;
    std::function<void()> back;
    std::function<void()> forward;
    std::function<void()> findOnPage;
    // The document's commands.
    std::function<void()> newDocument;
    std::function<void()> saveDocument;
    std::function<void()> printDocument;
};

std::vector<platform::KeyCommand> desktopKeyCommands(const DesktopKeyActions& actions);

}
