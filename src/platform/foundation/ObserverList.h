#pragma once

// ObserverList: the registry under notification observers and property observers.
//
// Each registration is an entry; add() answers an ObserverToken whose destruction (or
// reset()) removes it. deliver() takes a snapshot of the matching entries and calls each
// one while holding that entry's call lock, skipping any entry removed before its turn.
// The lock is recursive, so an observer may post again or end its own observation from
// inside its call; ending it from another thread waits for a call in progress to return,
// so an owner that resets its token in its destructor is never called afterwards.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class ObserverList;

// Ends its observation when destroyed. Move-only.
class [[nodiscard]] ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken();

    bool isActive() const { return m_id != 0; }
    // Ends the observation now.
    void reset();

private:
    friend class ObserverList;
    ObserverToken(std::weak_ptr<ObserverList> list, std::uint64_t id) : m_list(std::move(list)), m_id(id) { }

    std::weak_ptr<ObserverList> m_list;
    std::uint64_t m_id { 0 };
};

class ObserverList : public std::enable_shared_from_this<ObserverList> {
public:
    // One registration. Owners derive from it to add what they match on and call; every
    // entry of one list has the owner's type.
    struct Entry {
        virtual ~Entry() = default;

        std::uint64_t id { 0 };
        std::atomic<bool> active { true };
        std::recursive_mutex callMutex;
    };

    ObserverToken add(std::shared_ptr<Entry> entry);
    std::size_t count() const;

    // Calls `call` with each active entry that `matches` accepts, in the order they were
    // added, on this thread and before returning.
    template<typename EntryType, typename Matches, typename Call>
    void deliver(Matches matches, Call call)
    {
        std::vector<std::shared_ptr<Entry>> matching;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& entry : m_entries) {
                if (entry->active && matches(static_cast<const EntryType&>(*entry)))
                    matching.push_back(entry);
            }
        }
        for (const auto& entry : matching) {
            std::lock_guard lock(entry->callMutex);
            if (entry->active)
                call(static_cast<EntryType&>(*entry));
        }
    }

private:
    friend class ObserverToken;
    void remove(std::uint64_t id);

    mutable std::mutex m_mutex;
    std::uint64_t m_nextId { 1 };
    std::vector<std::shared_ptr<Entry>> m_entries;
};

}
