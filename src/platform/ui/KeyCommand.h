#pragma once

// Keyboard shortcuts of a window: a key with its modifiers that runs a command wherever
// the keyboard is (a page, a text field, the window itself). The desktop backend asks for
// the window's command before anything else sees the key.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Window;

enum KeyModifier : unsigned {
    KeyModifierNone = 0,
    KeyModifierControl = 1 << 0,
    KeyModifierAlt = 1 << 1,
    KeyModifierShift = 1 << 2,
};

struct KeyCommand {
    // The key's name as the desktop's key names have it, letters in lower case: "l",
    // "F5", "Left".
    std::string key;
    unsigned modifiers { KeyModifierNone };
    std::function<void()> action;
};

void setKeyCommands(const std::shared_ptr<Window>& window, std::vector<KeyCommand> commands);
const std::vector<KeyCommand>& keyCommands(const Window& window);
// Runs the window's command for the key; answers whether there was one.
bool performKeyCommand(const Window& window, const std::string& key, unsigned modifiers);

}
