#pragma once

// Private to the desktop backend: the transitions the model reports (cross-dissolve, flips,
// curls), drawn in the window over each view's place for the transition's duration (see
// TransitionFrame). A transition starts from what the window showed there when it was
// reported, and goes to what the window shows once it has followed the model; a view that
// leaves with its transition (a screen dismissed) is left out of the window's painting from
// the start. GTK's gtk-enable-animations setting off (the desktop's reduced motion) turns
// every transition into a cut. The layer is one widget over the window's own, which takes
// no input.

#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class BitmapImage;
class View;
class Window;
}

namespace platform::gtk {

class WindowTransitions {
public:
    struct Hooks {
        // What the window shows now of an area of the tree (points), as one picture.
        std::function<std::shared_ptr<const BitmapImage>(const Rect&)> pictureOf;
        // The window is to follow the model again (a view left out came back).
        std::function<void()> repaint;
    };

    WindowTransitions(std::shared_ptr<Window> model, Hooks hooks);
    ~WindowTransitions();
    WindowTransitions(const WindowTransitions&) = delete;
    WindowTransitions& operator=(const WindowTransitions&) = delete;

    // The layer's widget, to be put over the window's others, at `origin` in the stage and
    // `fit` stage units a point.
    GtkWidget* widget() const;
    void place(Point origin, Size size, double fit);

    // A transition the model reported; nothing for one in another window, not animated, or
    // while the desktop asks for no animations.
    void start(const AnimationRecord& record);
    // The window has just followed the model: transitions waiting for the picture after
    // take it now.
    void windowUpdated();
    // Whether a transition is still being drawn.
    bool isRunning() const;
    // Whether the view leaves with a transition under way: the window does not paint it.
    bool leavesOut(const View& view) const;
    bool leavesAnyOut() const;
    // Frames drawn with a transition in them so far.
    std::uint64_t framesDrawn() const;

    // Whether the desktop lets windows animate (GTK's gtk-enable-animations).
    static bool animationsEnabled();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}
