#pragma once

// Real mouse and keyboard input for the desktop tests, given to the X server through its
// XTest extension so that it reaches GTK exactly as a person's would. Points are in the
// screen's content coordinates (the view tree's points).

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::gtk {
class WindowGtk;
}

namespace guitest {

void moveMouse(const platform::gtk::WindowGtk& window, platform::Point inContent);
// Button 1 is the primary button, 3 the secondary one.
void mouseButton(bool down, unsigned button = 1);
// A press and release of the left button where the mouse is.
void click();
// Lets go of every button the X server still holds down: a test that stopped while holding
// one would leave the next one's press unheard (a held button makes no second press).
void releaseHeldButtons();
// Two clicks of the left button where the mouse is, close enough to count as one double click.
void doubleClick();
// Turns the wheel by notches (negative is up).
void scrollWheel(int notches);
// Presses and releases the key with this X keysym name ("a", "BackSpace", "Multi_key");
// a keysym the keyboard map lacks is put on a free key first.
void pressKey(const std::string& keysymName);
// Presses the keys in order and releases them in reverse ({"Control_L", "c"}).
void pressKeys(const std::vector<std::string>& keysymNames);
// Holds the key down, or lets it come up.
void holdKey(const std::string& keysymName, bool down);
void focusKeyboard(const platform::gtk::WindowGtk& window);
// Gives the keyboard to another window of the program (a dialog), by its X window.
void focusKeyboard(unsigned long x11Window);

// What the X server shows of the whole window, its own margins included: its size in
// pixels and the colour (0xRRGGBB) of one pixel of it.
platform::Size windowSize(const platform::gtk::WindowGtk& window);
std::uint32_t windowPixel(const platform::gtk::WindowGtk& window, int x, int y);
// Moves the window's top left corner to this place on the screen, as a window manager
// would (the test's X server runs none, so windows open at the screen's corner).
void moveWindow(const platform::gtk::WindowGtk& window, int x, int y);
// What the X server shows of the whole screen, popovers over the window included, as a
// PNG picture (empty when the screen cannot be read).
std::vector<std::uint8_t> screenPicturePNG();

}
