#pragma once

// Private to the desktop backend: the mouse and touchpad as a finger. The window hands
// over each pointer event in the model window's coordinates and learns whether the event
// stops there or goes on to the engine widget under the pointer.
//
// The left button is a finger: press, motion and release become touches began, moved and
// ended, sent through Window::sendEvent as the touch synthesiser builds them, with the tap
// count of quick repeated clicks at one place. Every finger reaches the window (which
// watches all touches); where the view tree's own hit-test finds a web view, the event also
// goes on to the engine, and everywhere else it stops (a release over a view that came up
// over the page meanwhile, such as a menu the hold opened, stays with the tree). On a text
// field or text view the press places the caret (a double click takes the word, a triple
// click everything) and a drag selects: the finger's touch is cancelled as the drag starts.
// A secondary click on a page first asks the page's web view whether the program shows a
// menu of its own there; only when it does not does the click go on to the engine, whose
// context menu comes. The wheel and the touchpad scroll the innermost scroll view under the pointer that can
// move that way (a row that only scrolls sideways takes the vertical wheel sideways).

#include "platform/graphics/Geometry.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {
class Touch;
class View;
class Window;
}

namespace platform::gtk {

class RunLoopGLib;
class WebViewWebKit;

class PointerInput {
public:
    PointerInput(std::shared_ptr<Window> window, RunLoopGLib& driver);

    // Called when the press is the window's own (to take the keyboard focus).
    void setFocusHandler(std::function<void()> handler) { m_focus = std::move(handler); }

    // Each answers true when the event stops here.
    bool pressed(Point point, unsigned button);
    bool moved(Point point);
    bool released(Point point, unsigned button);
    // Deltas in wheel steps (one notch is 1); positive is down or right.
    bool scrolled(Point point, double dx, double dy);
    // The pointer was taken away (a grab broke): the finger is cancelled.
    void cancel();

    // Whether a web view of the tree lies under the point (the hit-test's view or one of
    // its ancestors).
    bool isOverWebView(Point point) const;

    static constexpr double kMultiTapInterval = 0.35;
    static constexpr double kMultiTapSlop = 10;
    // Points a press may move before it counts as a drag.
    static constexpr double kDragSlop = 3;
    // Points one wheel step scrolls.
    static constexpr double kWheelStep = 40;

private:
    void send();
    void fingerDown(Point point);
    void fingerMoved(Point point);
    void fingerEnded(Point point, bool cancelled);
    void selectTo(Point point);
    std::shared_ptr<WebViewWebKit> webViewAt(Point point) const;
    // Answers true when the program's own menu came, which keeps the click from the engine.
    bool secondaryClickOnPage(Point point);

    std::shared_ptr<Window> m_window;
    RunLoopGLib& m_driver;
    std::function<void()> m_focus;

    std::shared_ptr<Touch> m_finger;
    bool m_passesThrough { false };
    bool m_engineHoldsStalePress { false };
    double m_lastTapTime { -1 };
    Point m_lastTapPoint;
    int m_lastTapCount { 0 };

    // A press on a text input: where it went down, the offset there, and whether it has
    // become a selecting drag.
    struct Selecting {
        std::weak_ptr<View> input;
        Point start;
        std::size_t anchor { 0 };
        bool dragging { false };
        std::size_t from { 0 }, length { 0 };
    };
    std::unique_ptr<Selecting> m_selecting;
};

}
