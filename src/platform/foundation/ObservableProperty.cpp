#include "platform/foundation/ObservableProperty.h"

#include <atomic>

namespace platform {

struct PropertyObserverList::Entry {
    std::uint64_t id { 0 };
    Callback callback;
    std::atomic<bool> active { true };
    // Held while the callback runs; recursive so the observer's own thread may end the
    // observation or change the property again from inside the call.
    std::recursive_mutex callMutex;
};

PropertyObservation::PropertyObservation(PropertyObservation&& other) noexcept
    : m_list(std::move(other.m_list))
    , m_id(other.m_id)
{
    other.m_id = 0;
}

PropertyObservation& PropertyObservation::operator=(PropertyObservation&& other) noexcept
{
    if (this != &other) {
        reset();
        m_list = std::move(other.m_list);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

PropertyObservation::~PropertyObservation()
{
    reset();
}

void PropertyObservation::reset()
{
    if (!m_id)
        return;
    std::uint64_t id = m_id;
    m_id = 0;
    if (auto list = m_list.lock())
        list->remove(id);
    m_list.reset();
}

PropertyObservation PropertyObserverList::add(Callback callback)
{
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(callback);
    std::lock_guard lock(m_mutex);
    entry->id = m_nextId++;
    m_entries.push_back(entry);
    return PropertyObservation(weak_from_this(), entry->id);
}

void PropertyObserverList::remove(std::uint64_t id)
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
    std::lock_guard wait(removed->callMutex);
}

void PropertyObserverList::notify(const void* oldValue, const void* newValue)
{
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard lock(m_mutex);
        entries = m_entries;
    }
    for (const auto& entry : entries) {
        std::lock_guard call(entry->callMutex);
        if (entry->active)
            entry->callback(oldValue, newValue);
    }
}

std::size_t PropertyObserverList::count() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

}
