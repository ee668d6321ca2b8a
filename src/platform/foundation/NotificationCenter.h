#pragma once

// NotificationCenter: named broadcasts inside the process. Observers register for a name
// (or every name) from any sender or from one sender, and are called synchronously on the
// posting thread, in the order they registered.
//
// Senders are compared by identity. An observer for one sender holds it weakly: once the
// sender is gone the observer hears nothing more, even if a new object later lives at the
// same address.
//
// Registration returns an ObserverToken; destroying the token (or removeObserver) ends the
// observation. Removing an observer while a notification is being delivered is safe: an
// observer removed before its turn is not called. When the removal happens on another
// thread while the observer runs, it waits for that call to return, so an owner that
// removes its token in its destructor is never called afterwards.

#include "platform/foundation/ObserverList.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct Notification {
    std::string name;
    // The sender's identity, or null for no sender.
    const void* object { nullptr };
    // The sender itself when the poster handed it over shared; null otherwise.
    std::shared_ptr<const void> sender;
    Dictionary userInfo;

    // The sender as the type the observer knows it to be (it compared `object` first).
    template<typename T>
    std::shared_ptr<const T> senderAs() const
    {
        return std::static_pointer_cast<const T>(sender);
    }
};

class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    using Callback = std::function<void(const Notification&)>;

    static std::shared_ptr<NotificationCenter> create();
    // The process-wide default center.
    static NotificationCenter& defaultCenter();

    // Observe `name` (every name when empty) from any sender.
    ObserverToken addObserver(std::string name, Callback callback);
    // Observe `name` (every name when empty) from `sender` only.
    ObserverToken addObserver(std::string name, std::weak_ptr<const void> sender, Callback callback);
    void removeObserver(ObserverToken& token) { token.reset(); }

    // Delivers to every matching observer on this thread before returning.
    void post(std::string_view name, const void* object = nullptr, Dictionary userInfo = {});
    void post(std::string_view name, std::shared_ptr<const void> sender, Dictionary userInfo = {});
    void post(const Notification& notification);

    struct Entry;

private:
    NotificationCenter() = default;
    ObserverToken add(std::string name, bool anySender, std::weak_ptr<const void> sender, Callback callback);

    std::shared_ptr<ObserverList> m_observers { std::make_shared<ObserverList>() };
};

}
