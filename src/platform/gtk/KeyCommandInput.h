#pragma once

// Private to the desktop backend: a key press as the window's key commands name it (see
// platform/ui/KeyCommand.h), and the shortcuts that belong to the desktop window itself
// rather than to the application: F11 for full screen and Control+Q to quit.

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace platform::gtk {

struct KeyPress {
    std::string key;
    unsigned modifiers { 0 };
};

// Nothing for a release or for a modifier key alone.
std::optional<KeyPress> keyPressOf(GdkEvent* event);
// The name of the key a release lets go of; nothing for a press or a modifier key alone.
std::optional<std::string> keyReleaseOf(GdkEvent* event);

enum class WindowShortcut { FullScreen, Quit };
std::optional<WindowShortcut> windowShortcutFor(const KeyPress& press);

}
