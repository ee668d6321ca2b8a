/*
 * Implements token lifetime and the list's add and remove. A token holds the list weakly plus its
 * entry's id. Resetting it removes that entry, marks it inactive and then takes the entry's call
 * lock, so a call still running on another thread finishes before reset() returns.
 */
#include "platform/foundation/ObserverList.h"

namespace platform {

ObserverToken::ObserverToken(ObserverToken&& other) noexcept : m_list(std::move(other.m_list)), m_id(other.m_id)
{
    // An id of 0 marks an empty token, so the moved-from token's destructor removes nothing.
    other.m_id = 0;
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    if (this != &other) {
        reset();
        m_list = std::move(other.m_list);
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
    // When the list is already gone its entries went with it, so there is nothing left to remove.
    if (auto list = m_list.lock())
        list->remove(id);
    m_list.reset();
}

ObserverToken ObserverList::add(std::shared_ptr<Entry> entry)
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1 and only grow, so 0 stays free to mean an empty token.
    entry->id = m_nextId++;
    m_entries.push_back(entry);
    return ObserverToken(weak_from_this(), entry->id);
}

std::size_t ObserverList::count() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void ObserverList::remove(std::uint64_t id)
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
    // A snapshot taken by deliver() may still hold this entry; the cleared flag makes it skip the
    // entry.
    removed->active = false;
    // Wait for a call in progress on another thread (returns at once on the caller's own).
    std::lock_guard wait(removed->callMutex);
}

}
