#include "platform/ui/KeyCommand.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <map>

namespace platform {

namespace {

struct WindowKeyCommands {
    std::weak_ptr<Window> window;
    std::vector<KeyCommand> commands;
};

std::map<const Window*, WindowKeyCommands>& keyCommandsByWindow()
{
    static std::map<const Window*, WindowKeyCommands> entries;
    return entries;
}

struct ViewKeyShortcut {
    std::weak_ptr<const Responder> view;
    std::string text;
};

// Keyed by address; the weak reference tells a view that went away from a new one that
// took its address.
std::map<const View*, ViewKeyShortcut>& keyShortcutsByView()
{
    static std::map<const View*, ViewKeyShortcut> entries;
    return entries;
}

}

void setKeyCommands(const std::shared_ptr<Window>& window, std::vector<KeyCommand> commands)
{
    auto& entries = keyCommandsByWindow();
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.window.expired() ? entries.erase(it) : std::next(it);
    entries[window.get()] = WindowKeyCommands { window, std::move(commands) };
}

const std::vector<KeyCommand>& keyCommands(const Window& window)
{
    static const std::vector<KeyCommand> none;
    auto found = keyCommandsByWindow().find(&window);
    if (found == keyCommandsByWindow().end() || found->second.window.lock().get() != &window)
        return none;
    return found->second.commands;
}

bool performKeyCommand(const Window& window, const std::string& key, unsigned modifiers)
{
    const auto& commands = keyCommands(window);
    auto found = std::find_if(
        commands.begin(), commands.end(), [&](const KeyCommand& command) { return command.key == key && command.modifiers == modifiers; });
    if (found == commands.end() || !found->action || (found->when && !found->when()))
        return false;
    // The command may replace the list it is in.
    auto action = found->action;
    action();
    return true;
}

void setKeyShortcut(const View& view, std::string shortcut)
{
    auto& entries = keyShortcutsByView();
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.view.expired() ? entries.erase(it) : std::next(it);
    if (shortcut.empty()) {
        entries.erase(&view);
        return;
    }
    entries[&view] = ViewKeyShortcut { view.weak_from_this(), std::move(shortcut) };
}

std::string keyShortcutOf(const View& view)
{
    auto found = keyShortcutsByView().find(&view);
    if (found == keyShortcutsByView().end() || found->second.view.lock().get() != &view)
        return {};
    return found->second.text;
}

}
