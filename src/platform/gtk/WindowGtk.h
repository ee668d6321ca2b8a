#pragma once

// WindowGtk: one platform Window shown in a resizable GTK window. The window's view tree
// (the device screen) keeps the device's height for its orientation and takes the width
// the window's shape asks, so it fills the GTK window scaled; a window narrower than the
// device's shape shows the screen centred. When the person makes the application's window
// wider than tall the interface turns to landscape, and back to portrait when it is taller
// than wide, through the application's rotation (the controllers' rotation handlers lay the
// screen out again); a window that only widens or narrows goes through the same turn.
//
// Drawing: the tree is painted in layers between the engine widgets of its web views (see
// RepaintTracker and WindowPainter), so that a view standing above a web view in the tree
// is drawn above the page and one below it beneath; each layer shows its tiles as
// textures. A run loop turn or input event that handled something asks for the next frame
// of GTK's frame clock, and that frame paints again only the tiles where something changed:
// however busy the run loop, the window follows the model at most once per frame. A web
// view's widget is clipped to what its ancestors leave of it and zoomed with the window's
// scale.
//
// Input: pointer events go where the view tree's hit-test says (see PointerInput): onto a
// web view they go on to the engine, everywhere else they are touches of the tree. Keys go
// to the engine when it has the keyboard focus and otherwise to the first responder (see
// KeyboardInput); a secondary click on a text view or field raises the text-selection menu
// there (SelectionMenuGtk). Before any of that, a key press may be one of the window's own
// shortcuts (F11, Control+Q) or one of the application's key commands, wherever the
// keyboard is. A control with a tooltip shows it where the pointer rests. The
// application's alerts and action sheets show as the desktop's dialogs and popovers over
// the window (see ModalPanels). The model's transitions are drawn over their views for their
// duration (see WindowTransitions).

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
    // Follows the model now, without waiting for a frame: orientation, layout, changed
    // tiles, web view placement.
    void update();
    // Called when the person closes the window.
    void setCloseHandler(std::function<void()> handler);
    // Resizes the GTK window, as a person dragging its edge would.
    void resize(int width, int height);
    // The text-selection menu shown in this window.
    const SelectionMenuGtk& selectionMenu() const;
    SelectionMenuGtk& selectionMenu();

    // Frames drawn so far.
    std::uint64_t framesDrawn() const;
    // Tiles the window painted again so far (all layers).
    std::uint64_t tilesPainted() const;
    // Seconds spent so far following the model (update()), for the window's benchmarks.
    double updateSeconds() const;
    // Has the next update paint the whole screen again, as a new size or scale would.
    void repaintEverything();
    // The screen's content as GTK shows it now (engine widgets included), in pixels.
    std::shared_ptr<Image> capture() const;
    // The X11 window and the screen's origin in it, and the screen's scale (pixels of the
    // window per point of the tree), for input from outside the process; 0 when the
    // display is not X11 or the window is not mapped yet.
    unsigned long x11Window() const;
    Point contentOrigin() const;
    double contentScale() const;
    // How far the screen is shifted inside the window by its scroller: always (0, 0).
    Point stageShift() const;
    // The GTK window (a GtkWindow), for dialogs placed over it.
    void* nativeWindow() const;
    // The alerts' dialogs and action sheets' popovers shown now (GtkWidgets).
    std::vector<void*> shownPanels() const;
    // Where the popovers over the window lie now (the action sheets', the text-selection
    // menu's), each the framed box a person sees, in the tree's points.
    std::vector<Rect> popUpFrames() const;
    // The part of the tree's points the window shows.
    Rect shownArea() const;

    // Whether a transition the model reported (a page curl, a flip, a cross-dissolve) is
    // still being drawn over its view, and the frames drawn with one so far. GTK's
    // gtk-enable-animations set off turns transitions into cuts.
    bool isDrawingTransition() const;
    std::uint64_t transitionFramesDrawn() const;

    // True while a window paints its tree: engine views draw nothing of their own then,
    // since their widget shows on top.
    static bool isPainting();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}
