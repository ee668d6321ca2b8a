#include "platform/ui/KeyCommand.h"

#include "platform/ui/Window.h"

#include <algorithm>
#include <map>

namespace platform {

namespace {

struct Entry {
    std::weak_ptr<Window> window;
    std::vector<KeyCommand> commands;
};

std::map<const Window*, Entry>& registry()
{
    static std::map<const Window*, Entry> entries;
    return entries;
}

}

void setKeyCommands(const std::shared_ptr<Window>& window, std::vector<KeyCommand> commands)
{
    auto& entries = registry();
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.window.expired() ? entries.erase(it) : std::next(it);
    entries[window.get()] = Entry { window, std::move(commands) };
}

const std::vector<KeyCommand>& keyCommands(const Window& window)
{
    static const std::vector<KeyCommand> none;
    auto found = registry().find(&window);
    if (found == registry().end() || found->second.window.lock().get() != &window)
        return none;
    return found->second.commands;
}

bool performKeyCommand(const Window& window, const std::string& key, unsigned modifiers)
{
    const auto& commands = keyCommands(window);
    auto found = std::find_if(
        commands.begin(), commands.end(), [&](const KeyCommand& command) { return command.key == key && command.modifiers == modifiers; });
    if (found == commands.end() || !found->action)
        return false;
    // The command may replace the list it is in.
    auto action = found->action;
    action();
    return true;
}

}
