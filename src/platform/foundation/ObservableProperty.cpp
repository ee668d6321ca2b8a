/*
 * Gives PropertyObserverList its entries, each holding only a type-erased callback; notify()
 * delivers to every active entry through the ObserverList, in registration order, passing the
 * caller's old and new value pointers through unchanged.
 */
#include "platform/foundation/ObservableProperty.h"

namespace platform {

struct PropertyObserverList::Entry : ObserverList::Entry {
    Callback callback;
};

PropertyObservation PropertyObserverList::add(Callback callback)
{
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(callback);
    return m_observers->add(std::move(entry));
}

void PropertyObserverList::notify(const void* oldValue, const void* newValue)
{
    m_observers->deliver<Entry>([](const Entry&) { return true; }, [&](Entry& entry) { entry.callback(oldValue, newValue); });
}

std::size_t PropertyObserverList::count() const
{
    return m_observers->count();
}

}
