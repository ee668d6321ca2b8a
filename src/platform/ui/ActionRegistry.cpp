/*
 * Stores named actions, each wrapped so that it checks it is on the main thread and does nothing
 * once its owner has expired. add adapts a function with no sender to the sender form.
 */
#include "platform/ui/ActionRegistry.h"

#include "platform/foundation/Assertions.h"

namespace platform {

void ActionRegistry::add(const std::string& name, std::weak_ptr<const void> owner, std::function<void()> run)
{
    addWithSender(name, std::move(owner), [run = std::move(run)](const InterfaceObject&) { run(); });
}

void ActionRegistry::addWithSender(const std::string& name, std::weak_ptr<const void> owner, Action run)
{
    Action guarded = [owner = std::move(owner), run = std::move(run)](const InterfaceObject& sender) {
        VERIFY_MAIN_THREAD();
        // The owner stays locked for the whole call, so it cannot go away partway through.
        if (auto alive = owner.lock())
            run(sender);
    };
    const bool added = m_actions.emplace(name, std::move(guarded)).second;
    // On a duplicate name the first action stays and this check fails.
    VERIFY(added);
}

ActionRegistry::Action ActionRegistry::find(const std::string& name) const
{
    auto it = m_actions.find(name);
    return it == m_actions.end() ? Action() : it->second;
}

std::vector<std::string> ActionRegistry::names() const
{
    std::vector<std::string> names;
    names.reserve(m_actions.size());
    // std::map yields the names in sorted order, not the order they were added.
    for (const auto& [name, action] : m_actions)
        names.push_back(name);
    return names;
}

}
