#pragma once

// A touch event: every touch currently on the screen, with the phase each one is in.

#include "platform/ui/Touch.h"

namespace platform {

class Event {
public:
    enum class Type { Touches, Motion, RemoteControl };

    Event(TouchSet touches, double timestamp, Type type = Type::Touches)
        : m_touches(std::move(touches)),
          m_timestamp(timestamp),
          m_type(type)
    {
    }

    Type type() const { return m_type; }
    double timestamp() const { return m_timestamp; }
    const TouchSet& allTouches() const { return m_touches; }
    TouchSet touchesForWindow(const Window* window) const;
    // The touches whose view is the given view.
    TouchSet touchesForView(const View* view) const;

private:
    TouchSet m_touches;
    double m_timestamp { 0 };
    Type m_type { Type::Touches };
};

}
