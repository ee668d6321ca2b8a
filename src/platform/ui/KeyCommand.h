#pragma once

// Keyboard shortcuts of a window: a key with its modifiers that runs a command wherever
// the keyboard is (a page, a text field, the window itself). The desktop backend asks for
// the window's command before anything else sees the key.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class View;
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
    // While this answers false the key is not the command's and goes on to the page or the
    // input with the keyboard (Escape with nothing to close); none means always.
    std::function<bool()> when;
    // A key held down (push-to-talk): runs when the key comes up again, or when the window
    // can no longer see it come up; the key's repeats while it is held do nothing.
    std::function<void()> released;
};

void setKeyCommands(const std::shared_ptr<Window>& window, std::vector<KeyCommand> commands);
const std::vector<KeyCommand>& keyCommands(const Window& window);
// Runs the window's command for the key; answers whether there was one.
bool performKeyCommand(const Window& window, const std::string& key, unsigned modifiers);
// The key came up (whatever the modifiers are by then): runs the release of the command
// held down by it, and answers whether there was one.
bool releaseKeyCommand(const Window& window, const std::string& key);
// The window lost the keyboard (or its grab): every command held down is released.
void releaseHeldKeyCommands(const Window& window);

// The keys that do what a control does, as a person reads them ("Ctrl+R or F5"): kept
// beside the view tree as tooltips are, for the window's screen-reader tree to describe
// the control with. Empty when the control has none.
void setKeyShortcut(const View& view, std::string shortcut);
std::string keyShortcutOf(const View& view);

}
