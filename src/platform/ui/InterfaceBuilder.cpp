/*
 * Keeps a process-wide registry of named interface definitions and runs one per load on a fresh
 * builder. A definition adds objects by name and then wires them: outlets go to Bindable receivers
 * through setOutlet, and actions are looked up with actionNamed and attached to controls or bar
 * items. Each connection returns an error the definition can pass on, and a failed definition
 * discards the objects made so far.
 */
#include "platform/ui/InterfaceBuilder.h"

#include "platform/ui/BarButtonItem.h"

namespace platform {

namespace {
std::map<std::string, InterfaceBuilder::Definition>& definitions()
{
    static std::map<std::string, InterfaceBuilder::Definition> registry;
    return registry;
}
}

void InterfaceBuilder::registerInterface(std::string name, Definition definition)
{
    // A second registration under the same name replaces the first.
    definitions()[std::move(name)] = std::move(definition);
}

bool InterfaceBuilder::hasInterface(const std::string& name)
{
    return definitions().count(name) > 0;
}

Result<std::map<std::string, InterfaceObject>> InterfaceBuilder::load(
    const std::string& name, std::shared_ptr<Bindable> owner, std::weak_ptr<const void> ownerLifetime)
{
    auto it = definitions().find(name);
    if (it == definitions().end())
        return Error::withDescription("No interface named \"" + name + "\"");
    InterfaceBuilder builder;
    builder.m_owner = std::move(owner);
    builder.m_ownerLifetime = std::move(ownerLifetime);
    // The builder and its objects live only for this call; on error they are dropped and only the
    // error is returned.
    auto result = it->second(builder);
    if (!result.ok())
        return result.releaseError();
    return std::move(builder.m_objects);
}

void InterfaceBuilder::add(std::string name, InterfaceObject object)
{
    m_objects[std::move(name)] = std::move(object);
}

InterfaceObject InterfaceBuilder::object(const std::string& name) const
{
    auto it = m_objects.find(name);
    // An unknown name gives an empty object, which isNull reports and the connect calls turn into
    // errors.
    return it == m_objects.end() ? InterfaceObject {} : it->second;
}

Result<Bindable*> InterfaceBuilder::bindable(const std::string& name) const
{
    if (name == kOwner) {
        if (!m_owner)
            return Error::withDescription("The interface has no owner");
        return m_owner.get();
    }
    auto object = this->object(name);
    // Only responders can take connections; a bar item under that name is refused.
    if (auto b = std::dynamic_pointer_cast<Bindable>(object.responder))
        return b.get();
    return Error::withDescription("\"" + name + "\" takes no connections");
}

Result<void> InterfaceBuilder::connectOutlet(const std::string& receiverName, const std::string& outlet, const std::string& objectName)
{
    Bindable* receiver = TRY(bindable(receiverName));
    InterfaceObject value
        = objectName == kOwner ? InterfaceObject { std::dynamic_pointer_cast<Responder>(m_owner), nullptr } : object(objectName);
    if (value.isNull())
        return Error::withDescription("No object \"" + objectName + "\" for the outlet \"" + outlet + "\"");
    if (!receiver->setOutlet(outlet, value))
        return Error::withDescription("\"" + receiverName + "\" has no outlet \"" + outlet + "\"");
    return {};
}

Result<void> InterfaceBuilder::connectAction(
    const std::string& controlName, unsigned events, const std::string& targetName, const std::string& action)
{
    auto control = object(controlName).as<Control>();
    if (!control)
        return Error::withDescription("\"" + controlName + "\" is no control");
    Bindable* target = TRY(bindable(targetName));
    auto call = target->actionNamed(action);
    if (!call)
        return Error::withDescription("\"" + targetName + "\" has no action \"" + action + "\"");
    // The action lives as long as the owner's lifetime token or the target object; if that is
    // already empty here, the control runs the action with no lifetime check.
    std::weak_ptr<const void> lifetime = targetName == kOwner ? m_ownerLifetime : std::weak_ptr<const void>(object(targetName).responder);
    control->addTarget(
        lifetime, action,
        [call](Control& sender) {
            // The bound action receives the control as the sender's responder.
            call(InterfaceObject { sender.sharedAs<Control>(), nullptr });
        },
        events);
    return {};
}

Result<void> InterfaceBuilder::connectBarItemAction(const std::string& itemName, const std::string& targetName, const std::string& action)
{
    auto item = object(itemName).barItem;
    if (!item)
        return Error::withDescription("\"" + itemName + "\" is no bar item");
    Bindable* target = TRY(bindable(targetName));
    auto call = target->actionNamed(action);
    if (!call)
        return Error::withDescription("\"" + targetName + "\" has no action \"" + action + "\"");
    std::weak_ptr<const void> lifetime = targetName == kOwner ? m_ownerLifetime : std::weak_ptr<const void>(object(targetName).responder);
    item->setAction(lifetime, action, [call](BarButtonItem& sender) { call(InterfaceObject { nullptr, sender.shared_from_this() }); });
    return {};
}

}
