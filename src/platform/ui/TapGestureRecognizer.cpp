/*
 * Recognises a tap by watching one touch sequence. touchesBegan records where the touches started
 * and the most fingers down at once. touchesMoved fails the gesture once their location drifts
 * past kAllowableMovement. touchesEnded decides only after every tracked touch has lifted. Each
 * override lets the base class update its state first and acts only while that state is still
 * Possible; reset clears the finger count for the next sequence.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include "platform/ui/Event.h"

#include <cmath>

namespace platform {

namespace {
constexpr double kAllowableMovement = 10;
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    // Read before the base call adds these touches, so empty means the first finger of a new tap.
    bool fresh = trackedTouches().empty();
    GestureRecognizer::touchesBegan(touches, event);
    if (state() != GestureState::Possible)
        return;
    if (fresh) {
        m_maxTouches = 0;
        m_start = locationInView(nullptr);
        // A new sequence must start at the first tap; a later tap continues the one before.
        for (auto& touch : trackedTouches()) {
            if (touch->tapCount() > m_taps)
                setState(GestureState::Failed);
        }
    }
    m_maxTouches = std::max<int>(m_maxTouches, static_cast<int>(trackedTouches().size()));
    if (m_maxTouches > m_touchesRequired)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesMoved(touches, event);
    if (state() != GestureState::Possible)
        return;
    Point now = locationInView(nullptr);
    if (std::hypot(now.x - m_start.x, now.y - m_start.y) > kAllowableMovement)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    int tapCount = 0;
    for (auto& touch : touches)
        tapCount = std::max(tapCount, touch->tapCount());
    GestureRecognizer::touchesEnded(touches, event);
    if (state() != GestureState::Possible || !trackedTouches().empty())
        return;
    // Example with two taps required: the first tap lifts with count 1 and waits, the second lifts
    // with 2 and ends the gesture, and a count of 3 fails it.
    if (m_maxTouches != m_touchesRequired || tapCount > m_taps)
        setState(GestureState::Failed);
    else if (tapCount == m_taps)
        setState(GestureState::Ended);
    // Fewer taps than required: wait for the next one.
}

void TapGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesCancelled(touches, event);
}

void TapGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_maxTouches = 0;
}

}
