/*
 * Sends fake mouse and key events to the X server through the XTest extension and flushes after
 * each one so the event goes out at once. Points relative to a window are turned into root-window
 * coordinates first. Every helper uses the X connection behind GDK's default display.
 */
#include "XTestInput.h"

#include "platform/gtk/WindowGtk.h"

#include <gdk/x11/gdkx.h>
#include <X11/extensions/XTest.h>

namespace guitest {

namespace {

Display* display()
{
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

}

void moveMouse(const platform::gtk::WindowGtk& window, platform::Point inContent)
{
    const platform::Point origin = window.contentOrigin();
    int rootX = 0, rootY = 0;
    ::Window child;
    // Adds the content origin to the content point, then maps the sum from the window's
    // coordinates into the root window's, which is where XTest motion coordinates are read.
    XTranslateCoordinates(display(), window.x11Window(), DefaultRootWindow(display()), int(origin.x + inContent.x),
        int(origin.y + inContent.y), &rootX, &rootY, &child);
    // Screen -1 means the current screen.
    XTestFakeMotionEvent(display(), -1, rootX, rootY, CurrentTime);
    XFlush(display());
}

void mouseButton(bool down, unsigned button)
{
    XTestFakeButtonEvent(display(), button, down ? True : False, CurrentTime);
    XFlush(display());
}

void pressKey(const std::string& keysymName)
{
    const KeyCode code = XKeysymToKeycode(display(), XStringToKeysym(keysymName.c_str()));
    XTestFakeKeyEvent(display(), code, True, CurrentTime);
    XTestFakeKeyEvent(display(), code, False, CurrentTime);
    XFlush(display());
}

void focusKeyboard(const platform::gtk::WindowGtk& window)
{
    XSetInputFocus(display(), window.x11Window(), RevertToParent, CurrentTime);
    XFlush(display());
}

}
