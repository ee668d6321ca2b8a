/*
 * Keeps each view's accessibility in one process-wide table keyed by the view's address and
 * checked through a weak reference to it. Announcements and focus requests are posted through the
 * default notification center.
 */
#include "platform/ui/Accessibility.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>

namespace platform {

namespace {

struct ViewAccessibility {
    std::weak_ptr<const Responder> view;
    Accessibility accessibility;
};

// Keyed by address; the weak reference tells a view that went away from a new one that
// took its address.
std::map<const View*, ViewAccessibility>& entries()
{
    static std::map<const View*, ViewAccessibility> table;
    return table;
}

// Only setAccessibility calls this, so entries of views that are gone stay until the next set.
void dropGoneEntries()
{
    auto& table = entries();
    for (auto it = table.begin(); it != table.end();)
        it = it->second.view.expired() ? table.erase(it) : std::next(it);
}

}

void setAccessibility(const View& view, Accessibility accessibility)
{
    dropGoneEntries();
    // A view not held by a shared pointer gets an empty weak reference, so accessibilityOf never
    // finds what was set for it.
    entries()[&view] = ViewAccessibility { view.weak_from_this(), std::move(accessibility) };
}

void setAccessibleName(const View& view, std::string name)
{
    // Starts from the current entry, so the description, role and other fields survive.
    Accessibility accessibility = accessibilityOf(view).value_or(Accessibility {});
    accessibility.name = std::move(name);
    setAccessibility(view, std::move(accessibility));
}

std::optional<Accessibility> accessibilityOf(const View& view)
{
    auto found = entries().find(&view);
    if (found == entries().end() || found->second.view.lock().get() != &view)
        return std::nullopt;
    return found->second.accessibility;
}

void announceForAccessibility(std::string text)
{
    // An empty text posts nothing.
    if (text.empty())
        return;
    NotificationCenter::defaultCenter().post(
        kAccessibilityAnnouncementNotification, nullptr, Dictionary { { "text", Value(std::move(text)) } });
}

void moveAccessibilityFocus(const View& view)
{
    // shared_from_this throws std::bad_weak_ptr for a view not held by a shared pointer.
    NotificationCenter::defaultCenter().post(kAccessibilityFocusRequestNotification, std::shared_ptr<const void>(view.shared_from_this()));
}

}
