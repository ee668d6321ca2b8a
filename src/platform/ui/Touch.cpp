/*
 * Holds one finger's window-space position and converts it into any view's coordinates on request.
 * Each update moves the current location into the previous one, so the two always describe the
 * latest step of motion.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

Touch::Touch(std::shared_ptr<Window> window, Point locationInWindow, int tapCount, double timestamp)
    : m_window(window),
      m_location(locationInWindow),
      m_previousLocation(locationInWindow),
      m_tapCount(tapCount),
      m_timestamp(timestamp)
{
}

Point Touch::locationInView(const View* view) const
{
    // If the window is gone or no view is given, the raw window coordinates come back unchanged.
    auto window = m_window.lock();
    if (!view || !window)
        return m_location;
    return view->convertPointFromView(m_location, window.get());
}

Point Touch::previousLocationInView(const View* view) const
{
    auto window = m_window.lock();
    if (!view || !window)
        return m_previousLocation;
    return view->convertPointFromView(m_previousLocation, window.get());
}

void Touch::update(TouchPhase phase, Point locationInWindow, double timestamp)
{
    m_previousLocation = m_location;
    m_location = locationInWindow;
    m_phase = phase;
    m_timestamp = timestamp;
}

}
