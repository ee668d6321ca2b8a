/*
 * Builds the notification center on an ObserverList: each addObserver call makes an Entry holding
 * the name filter, the optional sender and the callback, and registers it for a token. post()
 * wraps its arguments in a Notification and hands it to deliver(), which calls each active entry
 * whose matches() accepts it, in registration order.
 */
#include "platform/foundation/NotificationCenter.h"

namespace platform {

struct NotificationCenter::Entry : ObserverList::Entry {
    std::string name;
    bool anySender { true };
    const void* senderPointer { nullptr };
    std::weak_ptr<const void> sender;
    Callback callback;

    bool matches(const Notification& notification) const
    {
        if (!name.empty() && name != notification.name)
            return false;
        if (anySender)
            return true;
        // A matching address alone is not enough: the weak reference must still be alive, so an
        // unrelated object later allocated at the same address is not taken for the sender.
        return notification.object == senderPointer && !sender.expired();
    }
};

std::shared_ptr<NotificationCenter> NotificationCenter::create()
{
    return std::shared_ptr<NotificationCenter>(new NotificationCenter());
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Created on first use; the initialization of a function-local static is thread-safe.
    static std::shared_ptr<NotificationCenter> center = create();
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Callback callback)
{
    return add(std::move(name), true, {}, std::move(callback));
}

ObserverToken NotificationCenter::addObserver(std::string name, std::weak_ptr<const void> sender, Callback callback)
{
    return add(std::move(name), false, std::move(sender), std::move(callback));
}

ObserverToken NotificationCenter::add(std::string name, bool anySender, std::weak_ptr<const void> sender, Callback callback)
{
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->anySender = anySender;
    // The address is taken while the sender can still be locked; a sender that has already expired
    // gives null here.
    entry->senderPointer = sender.lock().get();
    entry->sender = std::move(sender);
    entry->callback = std::move(callback);
    if (!anySender && !entry->senderPointer)
        entry->active = false; // The sender is already gone: nothing can match.
    return m_observers->add(std::move(entry));
}

void NotificationCenter::post(std::string_view name, const void* object, Dictionary userInfo)
{
    Notification notification;
    notification.name = std::string(name);
    notification.object = object;
    notification.userInfo = std::move(userInfo);
    post(notification);
}

void NotificationCenter::post(std::string_view name, std::shared_ptr<const void> sender, Dictionary userInfo)
{
    Notification notification;
    notification.name = std::string(name);
    notification.object = sender.get();
    notification.sender = std::move(sender);
    notification.userInfo = std::move(userInfo);
    post(notification);
}

void NotificationCenter::post(const Notification& notification)
{
    m_observers->deliver<Entry>(
        [&](const Entry& entry) { return entry.matches(notification); }, [&](Entry& entry) { entry.callback(notification); });
}

}
