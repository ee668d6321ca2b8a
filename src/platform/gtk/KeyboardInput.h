#pragma once

// Private to the desktop backend: the keyboard for the window's own text inputs. Text comes
// through a GTK input method context, so compose sequences, dead keys and input methods
// work as in any GTK program, and goes into the first responder when it is a text field or
// text view. The editing keys act on that input as in a GTK text editor: Backspace and
// Delete (with Control, a word), Return, Tab in a text view, the arrows (with Control, by
// words), Home and End (the line's ends; with Control, the text's), Page Up and Page Down,
// each with Shift to select. Control with C, X, V, A, Z
// (Shift+Z or Y to redo) sends "copy:", "cut:", "paste:", "selectAll:", "undo:" and
// "redo:" up the first responder's chain.

#include "platform/graphics/Geometry.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace platform {
class Responder;
class View;
}

namespace platform::gtk {

class RunLoopGLib;

class KeyboardInput {
public:
    // `client` is the widget that holds the keyboard focus for the window's own views;
    // `toClient` places a rectangle of a view in it (for the input method's pop-ups).
    KeyboardInput(GtkWidget* client, RunLoopGLib& driver, std::function<Rect(const View&, const Rect&)> toClient);
    ~KeyboardInput();
    KeyboardInput(const KeyboardInput&) = delete;
    KeyboardInput& operator=(const KeyboardInput&) = delete;

    // A key press or release; answers whether it was used.
    bool keyEvent(GdkEvent* event);
    void focusIn();
    void focusOut();

    // The edit action a key with Control stands for, or nothing ("copy:", ...).
    static const char* editActionForKey(guint keyval, GdkModifierType state);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}
