/*
 * Filters the event's touches by the window or view each touch reports, comparing by address and
 * keeping their original order.
 */
#include "platform/ui/Event.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

TouchSet Event::touchesForWindow(const Window* window) const
{
    TouchSet result;
    for (auto& touch : m_touches) {
        if (touch->window().get() == window)
            result.push_back(touch);
    }
    return result;
}

TouchSet Event::touchesForView(const View* view) const
{
    TouchSet result;
    for (auto& touch : m_touches) {
        if (touch->view().get() == view)
            result.push_back(touch);
    }
    return result;
}

}
