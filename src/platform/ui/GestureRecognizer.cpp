/*
 * Base for gesture recognisers: it keeps the touches its delegate lets it receive, reports their
 * centroid, and runs its actions whenever setState moves it into a state other than Possible or
 * Failed. touchesBegan restarts a finished recogniser only once all its earlier touches have
 * lifted, and a cancel turns a gesture under way into Cancelled and an undecided one into Failed.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

void GestureRecognizer::addTarget(std::weak_ptr<const void> target, Action action)
{
    m_targets.push_back({ std::move(target), true, std::move(action) });
}

void GestureRecognizer::addAction(Action action)
{
    // No lifetime to check: this action always runs.
    m_targets.push_back({ {}, false, std::move(action) });
}

Point GestureRecognizer::locationInView(const View* view) const
{
    if (m_touches.empty()) {
        auto own = m_view.lock();
        auto window = own ? own->window() : nullptr;
        // With no touches left it reports where the last one was, left in window coordinates when
        // there is no view or window to convert with.
        if (!view || !window)
            return m_lastLocationInWindow;
        return view->convertPointFromView(m_lastLocationInWindow, window.get());
    }
    double x = 0, y = 0;
    for (auto& touch : m_touches) {
        Point p = touch->locationInView(view);
        x += p.x;
        y += p.y;
    }
    double n = static_cast<double>(m_touches.size());
    // Centroid: touches at (0,0) and (10,20) give (5,10).
    return { x / n, y / n };
}

Point GestureRecognizer::locationOfTouch(std::size_t index, const View* view) const
{
    // An index past the tracked touches falls back to the centroid, or the last location, instead
    // of failing.
    return index < m_touches.size() ? m_touches[index]->locationInView(view) : locationInView(view);
}

TouchSet GestureRecognizer::acceptedTouches(const TouchSet& touches)
{
    TouchSet accepted;
    for (auto& touch : touches) {
        if (shouldReceiveTouch && !shouldReceiveTouch(*this, *touch))
            continue;
        accepted.push_back(touch);
    }
    return accepted;
}

void GestureRecognizer::forgetTouches(const TouchSet& touches)
{
    for (auto& touch : touches) {
        auto it = std::find(m_touches.begin(), m_touches.end(), touch);
        if (it != m_touches.end()) {
            // Remembered before erasing so locationInView still answers after every touch has
            // lifted.
            m_lastLocationInWindow = touch->locationInWindow();
            m_touches.erase(it);
        }
    }
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    if (isTerminal() && m_touches.empty())
        reset();
    for (auto& touch : acceptedTouches(touches)) {
        m_touches.push_back(touch);
        m_lastLocationInWindow = touch->locationInWindow();
    }
}

void GestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
}

void GestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    forgetTouches(touches);
}

void GestureRecognizer::touchesCancelled(const TouchSet& touches, const Event&)
{
    forgetTouches(touches);
    if (m_state == GestureState::Began || m_state == GestureState::Changed)
        setState(GestureState::Cancelled);
    else if (m_state == GestureState::Possible)
        setState(GestureState::Failed);
}

void GestureRecognizer::reset()
{
    m_state = GestureState::Possible;
}

void GestureRecognizer::setState(GestureState state)
{
    // The delegate is asked only on Began, or on Ended straight from Possible as a one-step
    // gesture does; a refusal fails the gesture with no actions run.
    if ((state == GestureState::Began || (state == GestureState::Ended && m_state == GestureState::Possible)) && shouldBegin
        && !shouldBegin(*this)) {
        m_state = GestureState::Failed;
        return;
    }
    m_state = state;
    if (state == GestureState::Failed || state == GestureState::Possible)
        return;
    // Keep ourselves alive while the actions run: one may remove us from the view.
    auto self = shared_from_this();
    // A copy, so an action that adds targets does not disturb the loop.
    auto targets = m_targets;
    for (auto& target : targets) {
        if (target.weak && target.target.expired())
            continue;
        target.action(*this);
    }
}

}
