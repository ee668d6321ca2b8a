#pragma once

// WindowGtk: one platform Window shown in a GTK window the size of the device screen
// (1024 x 768 or 768 x 1024 on a tablet by orientation, 320 x 480 on a phone). The view
// tree is painted by the cairo ViewRenderer after every run loop turn that ran something and
// after every input event (GTK folds repeated requests into one frame). Web views of the
// WebKit backend in the tree are real engine widgets laid over their frames and hidden with
// their views.
//
// The left mouse button is a finger: press, drag and release become touches sent through
// Window::sendEvent, built exactly as the touch synthesiser builds them, with the tap count
// of quick repeated clicks at one place. Keys go to the first responder when it is a text
// field or text view: text is inserted, Backspace deletes backward, Return presses return (a
// new line in a text view) and the arrow keys move the caret. A secondary click on a text
// view or field raises the text-selection menu there (SelectionMenuGtk.h).

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Image;
class Window;
}

namespace platform::gtk {

class RunLoopGLib;
class SelectionMenuGtk;

class WindowGtk {
public:
    WindowGtk(std::shared_ptr<Window> window, RunLoopGLib& driver);
    ~WindowGtk();
    WindowGtk(const WindowGtk&) = delete;
    WindowGtk& operator=(const WindowGtk&) = delete;

    const std::shared_ptr<Window>& window() const;
    void present();
    // Follows the model now: size, web view placement, and a redraw on the next frame.
    void update();
    // Called when the person closes the window.
    void setCloseHandler(std::function<void()> handler);
    // The text-selection menu shown in this window.
    const SelectionMenuGtk& selectionMenu() const;
    SelectionMenuGtk& selectionMenu();

    // Frames painted so far.
    std::uint64_t framesDrawn() const;
    // The window's content as GTK renders it now (engine widgets included), in pixels.
    std::shared_ptr<Image> capture() const;
    // The X11 window and the content's origin in it, for input from outside the process;
    // 0 when the display is not X11 or the window is not mapped yet.
    unsigned long x11Window() const;
    Point contentOrigin() const;

    // True while a window paints its tree: engine views draw nothing of their own then,
    // since their widget shows on top.
    static bool isPainting();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}
