#pragma once

// ActionRegistry: the actions an interface's controls name, each put in by the part of the
// screen that owns it. A feature adds its own actions under their names with the lifetime
// they need (the feature's own); the screen's controller answers the interface's action
// names from here. An action whose owner is gone does nothing. Main thread only.

#include "platform/ui/InterfaceBuilder.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ActionRegistry {
public:
    using Action = Bindable::Action;

    // An action that takes no sender. Each name is added once: two owners of one name
    // are a wiring fault.
    void add(const std::string& name, std::weak_ptr<const void> owner, std::function<void()> run);
    // An action handed its sender.
    void addWithSender(const std::string& name, std::weak_ptr<const void> owner, Action run);
    // An action handed its sender, a control of kind T; any other sender does nothing.
    template<typename T>
    void addForSender(const std::string& name, std::weak_ptr<const void> owner, std::function<void(T&)> run)
    {
        addWithSender(name, std::move(owner), [run = std::move(run)](const InterfaceObject& sender) {
            if (auto control = sender.as<T>())
                run(*control);
        });
    }

    // The action of that name, or an empty function when there is none.
    Action find(const std::string& name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Action> m_actions;
};

}
