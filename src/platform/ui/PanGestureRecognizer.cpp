/*
 * Tracks the fingers' centre in window coordinates: the start is taken at touch-down while the
 * gesture is still possible, and the current centre at every touch-down and move. Movement past
 * the hysteresis starts the pan, later moves change it, and a lift ends it.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include "platform/ui/View.h"

#include <cmath>

namespace platform {

Point PanGestureRecognizer::translationInView(const View* view) const
{
    const Point now = m_currentInWindow;
    if (!view)
        return { now.x - m_startInWindow.x, now.y - m_startInWindow.y };
    // Both window points are converted into the view, so the translation follows that view's own
    // coordinate system.
    const Point from = view->convertPointFromView(m_startInWindow, nullptr);
    const Point to = view->convertPointFromView(now, nullptr);
    return { to.x - from.x, to.y - from.y };
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesBegan(touches, event);
    const int down = static_cast<int>(trackedTouches().size());
    // The start is reset by each extra finger only while still possible; too many fingers fail the
    // gesture instead.
    if (state() == GestureState::Possible) {
        if (down > m_maximum)
            setState(GestureState::Failed);
        else
            m_startInWindow = locationInView(nullptr);
    }
    m_currentInWindow = locationInView(nullptr);
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesMoved(touches, event);
    m_currentInWindow = locationInView(nullptr);
    const int down = static_cast<int>(trackedTouches().size());
    // Once begun, every move counts as a change, whatever the number of fingers down.
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
        return;
    }
    if (state() != GestureState::Possible || down < m_minimum || down > m_maximum)
        return;
    const Point moved = translationInView(nullptr);
    // For example, a move of (6, 8) has length 10 and begins the pan.
    if (std::hypot(moved.x, moved.y) >= kHysteresis)
        setState(GestureState::Began);
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesEnded(touches, event);
    // Any lift ends a running pan; a possible one fails only when the base call leaves no tracked
    // touches.
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible && trackedTouches().empty())
        setState(GestureState::Failed);
}

}
