#pragma once

// Private to the desktop backend: the tree a screen reader reads, kept in step with the
// window's view tree. GTK 4.8 lets no outside code implement an accessible object, so each
// node (see AccessibleNodes) is an invisible widget of the stage, a proxy, placed over its
// view and stacked after the layers in tree order. Proxies take no pointer events: the
// window's own capture keeps them. Each has the node's role, name, description and states;
// a disabled one takes no focus.
//
// - Activation: Enter, space and the accessible "activate" action tap the view's centre
//   through the window's touch path, as a finger would; a view whose hold opens a menu has a
//   second action, "menu", a still finger there that the system then takes over (its lift
//   is no tap).
// - Text: a text field or search bar is mirrored by a transparent GtkText, an editable text
//   view by a transparent GtkTextView; both follow the model's text, caret and selection,
//   and an insert or delete made through them (by a screen reader) goes to the view's
//   replaceRange, so it is typed text as far as the model and its undo go. Typing from the
//   keyboard goes on going through the window's keyboard input.
// - Focus: Tab and Shift+Tab (and Control+Tab, which also leaves a text view) move through
//   the proxies and the web views in tree order, round and round; when the focus leaves a
//   page by Tab it comes to the next one in that order. A text proxy taking the focus makes
//   its view the first responder, and a new first responder takes the focus to its proxy.
//   The focused proxy shows a ring. A control that takes the focus inside a scrolled view
//   (an icon in its row) is scrolled wholly into sight, and an arrow on the last item in
//   sight of a scrolled list scrolls on to the next one.
// - Keys of the focused control, before the window's own: Shift+F10 and Menu on a control
//   whose hold opens a menu open it; F2 on a list item edits its name, as a tap on the
//   name does.
// - Web views: each engine widget is named after its pane and the page's title.

#include "platform/graphics/Geometry.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace platform {
class View;
class Window;
}

namespace platform::gtk {

class AccessibleTreeGtk {
public:
    struct Hooks {
        // A rectangle in window points, in the stage's units.
        std::function<Rect(const Rect&)> toStage;
        // Something the person did through the tree changed the model.
        std::function<void()> changed;
    };

    AccessibleTreeGtk(GtkWindow* window, GtkWidget* stage, std::shared_ptr<Window> model, Hooks hooks);
    ~AccessibleTreeGtk();
    AccessibleTreeGtk(const AccessibleTreeGtk&) = delete;
    AccessibleTreeGtk& operator=(const AccessibleTreeGtk&) = delete;

    // Follows the view tree: call after the window stacked its layers.
    void update();

    // Whether a key pressed while `focused` has the focus goes to the window's keyboard
    // input as if the stage had it: every key on a text mirror, none on another control.
    bool typesLikeStage(GtkWidget* focused) const;
    // Whether a key pressed while `focused` has the focus goes by the tree's order or its
    // controls (Tab anywhere; any key on a control) rather than typing.
    bool goesByTree(GtkWidget* focused, GdkEvent* event) const;
    // Whether `focused` is a text mirror (which takes no key of its own).
    bool isTextMirror(GtkWidget* focused) const;
    // A key press the tree uses (Tab and Shift+Tab, arrows); answers whether it did.
    bool keyPressed(GdkEvent* event);
    // A key press the focused control takes before the window's key commands (its menu,
    // its name); answers whether it did.
    bool controlKeyPressed(GdkEvent* event);
    // The window shows: the keyboard starts at the input that takes the typing, or the
    // first control. False while the tree has no control.
    bool placeKeyboard();
    // `view` opened and takes the keyboard of a person using one as soon as it has a control.
    void requestFocus(std::weak_ptr<View> view);
    // A key did something that may open a menu, panel or screen: what opens next takes the
    // keyboard (its first item, its search field), and gives it back when it closes.
    void keyMayOpen();
    // A key command gave `input` the typing (the address bar's field): until its control
    // comes (its bar on its way in), the keys typed go to the window's keyboard input,
    // wherever the focus is.
    void inputGiven(const std::shared_ptr<View>& input);
    bool awaitsInput() const;
    // Says `text` through the control with the focus, without moving it.
    void announce(const std::string& text);
    // A pointer press: the focus ring goes until a key is pressed again.
    void pointerPressed();
    // Any key press, before anything handles it: the focus ring shows from now on, wherever
    // the key takes the focus.
    void keyboardUsed();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}
