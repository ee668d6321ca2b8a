#pragma once

// ObservableProperty<T>: one observable value of an object, such as an audio streamer's
// "isPlaying". Every set() announces the change to the observers, on the thread that made
// it and before set() returns, with the key and the old and new values; setting the same
// value again is announced too, as the original platform's key-value observing did.
//
// observe() returns a PropertyObservation; destroying it (or reset()) ends the
// observation. Ending it from inside a call, or while another observer of the same change
// runs, is safe; ending it from another thread waits for a call in progress to return.

#include "platform/foundation/ObserverList.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Ends its observation when destroyed (or on reset()). Move-only.
using PropertyObservation = ObserverToken;

// The type-independent part: observers called with pointers to the old and new values.
class PropertyObserverList {
public:
    using Callback = std::function<void(const void* oldValue, const void* newValue)>;

    PropertyObservation add(Callback callback);
    void notify(const void* oldValue, const void* newValue);
    std::size_t count() const;

    struct Entry;

private:
    std::shared_ptr<ObserverList> m_observers { std::make_shared<ObserverList>() };
};

template<typename T>
struct PropertyChange {
    const std::string& key;
    const T& oldValue;
    const T& newValue;
};

enum class ObserveInitial { No, Yes };

template<typename T>
class ObservableProperty {
public:
    using Observer = std::function<void(const PropertyChange<T>&)>;

    explicit ObservableProperty(std::string key, T initial = T()) : m_key(std::move(key)), m_value(std::move(initial)) { }
    ObservableProperty(const ObservableProperty&) = delete;
    ObservableProperty& operator=(const ObservableProperty&) = delete;

    const std::string& key() const { return m_key; }

    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    operator T() const { return get(); }

    void set(T value)
    {
        T newValue = value;
        T oldValue = [&] {
            std::lock_guard lock(m_mutex);
            return std::exchange(m_value, std::move(value));
        }();
        m_observers.notify(&oldValue, &newValue);
    }

    // With ObserveInitial::Yes the observer is called once at once with the current value
    // as both old and new.
    PropertyObservation observe(Observer observer, ObserveInitial initial = ObserveInitial::No)
    {
        if (initial == ObserveInitial::Yes) {
            T current = get();
            observer(PropertyChange<T> { m_key, current, current });
        }
        return m_observers.add([key = m_key, observer = std::move(observer)](const void* oldValue, const void* newValue) {
            observer(PropertyChange<T> { key, *static_cast<const T*>(oldValue), *static_cast<const T*>(newValue) });
        });
    }

    std::size_t observerCount() const { return m_observers.count(); }

private:
    std::string m_key;
    mutable std::mutex m_mutex;
    T m_value;
    PropertyObserverList m_observers;
};

}
