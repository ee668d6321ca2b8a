#pragma once

// InterfaceBuilder: the interface "files" (the main interface, "HaloMenuViewController",
// ...) are definitions written in C++ and registered by name. Loading one runs its
// definition, which makes the objects and then binds outlets and actions by name on
// objects that accept them (Bindable). A name that the receiver does not know is an
// error, so a misspelt connection fails the load instead of leaving a field empty.

#include "platform/foundation/Result.h"
#include "platform/ui/Control.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class BarButtonItem;

// One object of an interface: a responder (view, controller, window, ...) or a bar item.
struct InterfaceObject {
    std::shared_ptr<Responder> responder;
    std::shared_ptr<BarButtonItem> barItem;

    template<typename T>
    std::shared_ptr<T> as() const
    {
        if constexpr (std::is_base_of_v<Responder, T>)
            return std::dynamic_pointer_cast<T>(responder);
        else
            return std::dynamic_pointer_cast<T>(barItem);
    }
    bool isNull() const { return !responder && !barItem; }
};

// Receives outlets and actions by name.
class Bindable {
public:
    using Action = std::function<void(const InterfaceObject& sender)>;
    virtual ~Bindable() = default;
    // Answers false for an outlet it does not have.
    virtual bool setOutlet(const std::string& name, const InterfaceObject& object) = 0;
    // The action of that name, or an empty function when there is none.
    virtual Action actionNamed(const std::string& name) = 0;
};

class InterfaceBuilder {
public:
    using Definition = std::function<Result<void>(InterfaceBuilder&)>;

    static void registerInterface(std::string name, Definition definition);
    static bool hasInterface(const std::string& name);
    // Builds the named interface for the owner ("File's Owner"); the objects by name.
    static Result<std::map<std::string, InterfaceObject>> load(
        const std::string& name, std::shared_ptr<Bindable> owner, std::weak_ptr<const void> ownerLifetime);

    // Inside a definition.
    void add(std::string name, InterfaceObject object);
    InterfaceObject object(const std::string& name) const;
    Result<void> connectOutlet(const std::string& receiverName, const std::string& outlet, const std::string& objectName);
    Result<void> connectAction(const std::string& controlName, unsigned events, const std::string& targetName, const std::string& action);
    Result<void> connectBarItemAction(const std::string& itemName, const std::string& targetName, const std::string& action);

    static constexpr const char* kOwner = "File's Owner";

private:
    Result<Bindable*> bindable(const std::string& name) const;

    std::shared_ptr<Bindable> m_owner;
    std::weak_ptr<const void> m_ownerLifetime;
    std::map<std::string, InterfaceObject> m_objects;
};

}
