#pragma once

// TouchSynthesizer: puts fingers on a window for tests. Each step builds the event the
// platform would deliver (every finger on the glass, each in its phase) and hands it to
// the window's sendEvent. Waiting moves the main run loop's clock, so timers that watch
// a hold fire on time; install a virtual clock (testsupport::VirtualTime) first.

#include "platform/graphics/Geometry.h"
#include "platform/ui/Touch.h"

#include <memory>
#include <vector>

namespace platform {

class Window;

class TouchSynthesizer {
public:
    explicit TouchSynthesizer(std::shared_ptr<Window> window);

    // Taps `taps` times at one point, 0.1 seconds apart, each touch carrying its tap count.
    void tap(Point pointInWindow, int taps = 1);
    // Several fingers down and up together.
    void multiFingerTap(const std::vector<Point>& pointsInWindow);
    // One finger down, still for `seconds`, then up.
    void hold(Point pointInWindow, double seconds);
    // One finger down at `from`, moved in `steps` equal steps to `to` over `seconds`, up.
    void drag(Point from, Point to, int steps = 5, double seconds = 0.25);

    // The single steps.
    std::shared_ptr<Touch> touchDown(Point pointInWindow, int tapCount = 1);
    TouchSet touchDown(const std::vector<Point>& pointsInWindow);
    void moveTo(const std::shared_ptr<Touch>& touch, Point pointInWindow);
    void lift(const std::shared_ptr<Touch>& touch);
    void lift(const TouchSet& touches);
    void cancel(const TouchSet& touches);
    // Lets time pass on the main run loop.
    void wait(double seconds);

    const TouchSet& activeTouches() const { return m_active; }

private:
    void send(const TouchSet& changed, TouchPhase phase);

    std::shared_ptr<Window> m_window;
    TouchSet m_active;
};

}
