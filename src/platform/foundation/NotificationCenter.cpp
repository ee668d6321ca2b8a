#include "platform/foundation/NotificationCenter.h"

#include <atomic>

namespace platform {

struct NotificationCenter::Entry {
    std::uint64_t id { 0 };
    std::string name;
    bool anySender { true };
    const void* senderPointer { nullptr };
    std::weak_ptr<const void> sender;
    Callback callback;
    std::atomic<bool> active { true };
    // Held while the callback runs. Recursive so that the observer's own thread can post
    // again or remove it from inside the call; other threads that remove it wait here.
    std::recursive_mutex callMutex;

    bool matches(const Notification& notification) const
    {
        if (!name.empty() && name != notification.name)
            return false;
        if (anySender)
            return true;
        return notification.object == senderPointer && !sender.expired();
    }
};

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : m_center(std::move(other.m_center))
    , m_id(other.m_id)
{
    other.m_id = 0;
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    if (this != &other) {
        reset();
        m_center = std::move(other.m_center);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

ObserverToken::~ObserverToken()
{
    reset();
}

void ObserverToken::reset()
{
    if (!m_id)
        return;
    std::uint64_t id = m_id;
    m_id = 0;
    if (auto center = m_center.lock())
        center->remove(id);
    m_center.reset();
}

std::shared_ptr<NotificationCenter> NotificationCenter::create()
{
    return std::shared_ptr<NotificationCenter>(new NotificationCenter());
}

NotificationCenter& NotificationCenter::defaultCenter()
{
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
    entry->senderPointer = sender.lock().get();
    entry->sender = std::move(sender);
    entry->callback = std::move(callback);
    if (!anySender && !entry->senderPointer)
        entry->active = false; // The sender is already gone: nothing can match.
    std::lock_guard lock(m_mutex);
    entry->id = m_nextId++;
    m_entries.push_back(entry);
    return ObserverToken(weak_from_this(), entry->id);
}

void NotificationCenter::remove(std::uint64_t id)
{
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if ((*it)->id == id) {
                removed = *it;
                m_entries.erase(it);
                break;
            }
        }
    }
    if (!removed)
        return;
    removed->active = false;
    // Wait for a call in progress on another thread (returns at once on the caller's own).
    std::lock_guard wait(removed->callMutex);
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
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_entries) {
            if (entry->active && entry->matches(notification))
                matching.push_back(entry);
        }
    }
    for (const auto& entry : matching) {
        std::lock_guard call(entry->callMutex);
        if (entry->active)
            entry->callback(notification);
    }
}

}
