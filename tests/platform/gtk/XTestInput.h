#pragma once

// Real mouse and keyboard input for the desktop tests, given to the X server through its
// XTest extension so that it reaches GTK exactly as a person's would. Points are in the
// window's content coordinates.

#include "platform/graphics/Geometry.h"

#include <string>

namespace platform::gtk {
class WindowGtk;
}

namespace guitest {

void moveMouse(const platform::gtk::WindowGtk& window, platform::Point inContent);
// Button 1 is the primary button, 3 the secondary one.
void mouseButton(bool down, unsigned button = 1);
// Presses and releases the key with this X keysym name ("a", "BackSpace", "Left").
void pressKey(const std::string& keysymName);
void focusKeyboard(const platform::gtk::WindowGtk& window);

}
