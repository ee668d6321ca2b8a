/*
 * Tracks one stroke from its first touch-down. touchesBegan records the start time and point and
 * fails on too many fingers. touchesMoved picks the direction once the required fingers have moved
 * far enough. touchesEnded fails a stroke that is still undecided, and reset clears the finger
 * count for the next stroke.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include "platform/ui/Event.h"

#include <algorithm>
#include <cmath>

namespace platform {

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    // This is read before the base class adds the new touches, so it tells whether this is the
    // stroke's first touch-down.
    const bool fresh = trackedTouches().empty();
    GestureRecognizer::touchesBegan(touches, event);
    if (state() != GestureState::Possible)
        return;
    if (fresh) {
        m_maxTouches = 0;
        m_startTime = event.timestamp();
    }
    // The stroke is measured from where all its fingers are down.
    m_start = locationInView(nullptr);
    // m_maxTouches keeps the most fingers that were down at once in this stroke, so an extra
    // finger fails it even if it is lifted again.
    m_maxTouches = std::max<int>(m_maxTouches, static_cast<int>(trackedTouches().size()));
    if (m_maxTouches > m_touchesRequired)
        setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesMoved(touches, event);
    // Nothing is judged until exactly the required number of fingers is down, and a timeout is
    // only noticed when a finger moves.
    if (state() != GestureState::Possible || static_cast<int>(trackedTouches().size()) != m_touchesRequired)
        return;
    if (event.timestamp() - m_startTime > kMaximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    const Point now = locationInView(nullptr);
    const double dx = now.x - m_start.x;
    const double dy = now.y - m_start.y;
    // When both axes move the same amount, the stroke counts as sideways.
    const bool sideways = std::abs(dx) >= std::abs(dy);
    const double along = sideways ? std::abs(dx) : std::abs(dy);
    const double across = sideways ? std::abs(dy) : std::abs(dx);
    if (along < kMinimumDistance)
        return;
    const SwipeDirection way
        = sideways ? (dx > 0 ? SwipeDirectionRight : SwipeDirectionLeft) : (dy > 0 ? SwipeDirectionDown : SwipeDirectionUp);
    // The stroke fails if it strays half or more as far as it travelled: dx 60 with dy 30 fails,
    // while dy 29 passes.
    if (across * 2 >= along || !(m_direction & way)) {
        setState(GestureState::Failed);
        return;
    }
    m_recognized = way;
    setState(GestureState::Ended);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Lifting any finger while the stroke is undecided fails it, even when it is one of several.
    GestureRecognizer::touchesEnded(touches, event);
    // Fingers lifted before the stroke was long enough.
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void SwipeGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_maxTouches = 0;
}

}
