/*
 * Holds key commands per window and shortcut text per view in process-wide maps keyed by address,
 * each entry checked against a weak reference so a dead object's entry is never served to a new
 * one at the same address. performKeyCommand runs the first command matching key and modifiers; a
 * command with a release handler marks its key held, so repeats are swallowed until
 * releaseKeyCommand or releaseHeldKeyCommands runs the release.
 */
#include "platform/ui/KeyCommand.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <map>
#include <utility>

namespace platform {

namespace {

struct WindowKeyCommands {
    std::weak_ptr<Window> window;
    std::vector<KeyCommand> commands;
    // The keys held down for a command with a release, and what their release runs.
    std::map<std::string, std::function<void()>> held;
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

WindowKeyCommands* entryOf(const Window& window)
{
    auto found = keyCommandsByWindow().find(&window);
    // A missing entry, or one whose window is gone or is now another object, reads as no commands.
    if (found == keyCommandsByWindow().end() || found->second.window.lock().get() != &window)
        return nullptr;
    return &found->second;
}

}

void setKeyCommands(const std::shared_ptr<Window>& window, std::vector<KeyCommand> commands)
{
    auto& entries = keyCommandsByWindow();
    // Entries of dead windows are pruned here on each change.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.window.expired() ? entries.erase(it) : std::next(it);
    // A key held down across the change still comes up.
    auto held = entries.contains(window.get()) ? std::move(entries[window.get()].held) : decltype(WindowKeyCommands::held) {};
    entries[window.get()] = WindowKeyCommands { window, std::move(commands), std::move(held) };
}

const std::vector<KeyCommand>& keyCommands(const Window& window)
{
    static const std::vector<KeyCommand> none;
    const WindowKeyCommands* entry = entryOf(window);
    return entry ? entry->commands : none;
}

bool performKeyCommand(const Window& window, const std::string& key, unsigned modifiers)
{
    WindowKeyCommands* entry = entryOf(window);
    if (!entry)
        return false;
    // A key held down repeats: the command ran at the first press.
    if (entry->held.contains(key))
        return true;
    const auto& commands = entry->commands;
    auto found = std::find_if(
        commands.begin(), commands.end(), [&](const KeyCommand& command) { return command.key == key && command.modifiers == modifiers; });
    // A command whose when guard answers false reports false, as if no command matched.
    if (found == commands.end() || !found->action || (found->when && !found->when()))
        return false;
    // The command may replace the list it is in.
    auto action = found->action;
    if (found->released)
        entry->held[key] = found->released;
    action();
    return true;
}

bool releaseKeyCommand(const Window& window, const std::string& key)
{
    WindowKeyCommands* entry = entryOf(window);
    if (!entry)
        return false;
    auto found = entry->held.find(key);
    if (found == entry->held.end())
        return false;
    // Removed before the release runs, so the release may press or release keys itself without
    // touching a stale entry.
    auto released = std::move(found->second);
    entry->held.erase(found);
    if (released)
        released();
    return true;
}

void releaseHeldKeyCommands(const Window& window)
{
    WindowKeyCommands* entry = entryOf(window);
    if (!entry)
        return;
    // The map is emptied first, then each release runs in key order.
    for (auto& [key, released] : std::exchange(entry->held, {})) {
        if (released)
            released();
    }
}

void setKeyShortcut(const View& view, std::string shortcut)
{
    auto& entries = keyShortcutsByView();
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.view.expired() ? entries.erase(it) : std::next(it);
    // An empty shortcut removes the view's entry instead of storing empty text.
    if (shortcut.empty()) {
        entries.erase(&view);
        return;
    }
    entries[&view] = ViewKeyShortcut { view.weak_from_this(), std::move(shortcut) };
}

std::string keyShortcutOf(const View& view)
{
    auto found = keyShortcutsByView().find(&view);
    // A stale entry for another view at the same address reads as no shortcut.
    if (found == keyShortcutsByView().end() || found->second.view.lock().get() != &view)
        return {};
    return found->second.text;
}

}
