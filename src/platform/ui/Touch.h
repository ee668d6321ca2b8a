#pragma once

// One finger on the screen for the life of its contact: its phase, where it is, how many
// taps it continues, and the view it first touched (which keeps it until it lifts).

#include "platform/graphics/Geometry.h"

#include <memory>
#include <vector>

namespace platform {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    Touch(std::shared_ptr<Window> window, Point locationInWindow, int tapCount, double timestamp);

    TouchPhase phase() const { return m_phase; }
    int tapCount() const { return m_tapCount; }
    double timestamp() const { return m_timestamp; }
    std::shared_ptr<View> view() const { return m_view.lock(); }
    std::shared_ptr<Window> window() const { return m_window.lock(); }

    // The location in the given view's coordinates; a null view means the window.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    Point locationInWindow() const { return m_location; }

    // Used by the window and the touch synthesiser while they move the touch along.
    void update(TouchPhase phase, Point locationInWindow, double timestamp);
    void setView(const std::shared_ptr<View>& view) { m_view = view; }

private:
    std::weak_ptr<Window> m_window;
    std::weak_ptr<View> m_view;
    TouchPhase m_phase { TouchPhase::Began };
    Point m_location;
    Point m_previousLocation;
    int m_tapCount { 1 };
    double m_timestamp { 0 };
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

}
