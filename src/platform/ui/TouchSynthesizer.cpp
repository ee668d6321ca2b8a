/*
 * Drives touches through a window the way the platform would, for tests. Every step goes through
 * send, which stamps all active touches with one time and builds one event from the whole active
 * set. Finger-down calls add touches to that set, and lift or cancel removes them only after their
 * last event. Composite gestures (tap, hold, drag) are touch-down, wait and lift sequences. Each
 * wait either advances a virtual clock or really runs the main loop.
 */
#include "platform/ui/TouchSynthesizer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

TouchSynthesizer::TouchSynthesizer(std::shared_ptr<Window> window) : m_window(std::move(window))
{
}

void TouchSynthesizer::send(const TouchSet& changed, TouchPhase phase)
{
    double now = Clock::current().now();
    // Fingers not named in this step are re-sent as Stationary at their current spot, so every
    // event carries the full set of fingers on the glass.
    for (auto& touch : m_active) {
        bool isChanged = std::find(changed.begin(), changed.end(), touch) != changed.end();
        if (!isChanged)
            touch->update(TouchPhase::Stationary, touch->locationInWindow(), now);
    }
    for (auto& touch : changed) {
        // Moved is skipped because moveTo already called update with the new point; a second
        // update would copy that point into the previous location and lose the step.
        if (phase != TouchPhase::Moved)
            touch->update(phase, touch->locationInWindow(), now);
    }
    // The event holds ended and cancelled touches too, so handlers see their last phase before the
    // touches are dropped below.
    Event event(m_active, now);
    m_window->sendEvent(event);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // Only touches that end or cancel leave the active set; a changed touch that was never
        // active is simply not found.
        std::erase_if(m_active, [&](const auto& t) { return std::find(changed.begin(), changed.end(), t) != changed.end(); });
    }
}

std::shared_ptr<Touch> TouchSynthesizer::touchDown(Point point, int tapCount)
{
    // The touch starts in Began at its own creation time; send then restamps it with the shared
    // event time.
    auto touch = std::make_shared<Touch>(m_window, point, tapCount, Clock::current().now());
    m_active.push_back(touch);
    send({ touch }, TouchPhase::Began);
    return touch;
}

TouchSet TouchSynthesizer::touchDown(const std::vector<Point>& points)
{
    TouchSet touches;
    for (Point p : points) {
        auto touch = std::make_shared<Touch>(m_window, p, 1, Clock::current().now());
        m_active.push_back(touch);
        touches.push_back(touch);
    }
    send(touches, TouchPhase::Began);
    return touches;
}

void TouchSynthesizer::moveTo(const std::shared_ptr<Touch>& touch, Point point)
{
    touch->update(TouchPhase::Moved, point, Clock::current().now());
    send({ touch }, TouchPhase::Moved);
}

void TouchSynthesizer::lift(const std::shared_ptr<Touch>& touch)
{
    lift(TouchSet { touch });
}

void TouchSynthesizer::lift(const TouchSet& touches)
{
    send(touches, TouchPhase::Ended);
}

void TouchSynthesizer::cancel(const TouchSet& touches)
{
    send(touches, TouchPhase::Cancelled);
}

void TouchSynthesizer::wait(double seconds)
{
    // A virtual clock is stepped straight forward; a real clock needs the loop run until the
    // deadline so timers fire in real time.
    if (Clock::current().isVirtual())
        RunLoop::main()->advance(seconds);
    else
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + seconds);
}

void TouchSynthesizer::tap(Point point, int taps)
{
    // Tap counts run 1, 2, 3…; a later tap starts 0.1 seconds after the previous lift, and each
    // finger stays down 0.05 seconds.
    for (int i = 1; i <= taps; ++i) {
        if (i > 1)
            wait(0.1);
        auto touch = touchDown(point, i);
        wait(0.05);
        lift(touch);
    }
}

void TouchSynthesizer::multiFingerTap(const std::vector<Point>& points)
{
    auto touches = touchDown(points);
    wait(0.05);
    lift(touches);
}

void TouchSynthesizer::hold(Point point, double seconds)
{
    auto touch = touchDown(point);
    wait(seconds);
    lift(touch);
}

void TouchSynthesizer::drag(Point from, Point to, int steps, double seconds)
{
    // Fewer than one step would divide by zero below, so it becomes one step.
    steps = std::max(1, steps);
    auto touch = touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        wait(seconds / steps);
        // Linear steps: from (0,0) to (100,0) in 5 steps over 0.25 s moves to x = 20, 40, 60, 80,
        // 100, each after 0.05 s.
        double t = static_cast<double>(i) / steps;
        moveTo(touch, { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
    }
    lift(touch);
}

}
