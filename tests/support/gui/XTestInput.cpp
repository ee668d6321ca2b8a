/*
 * Sends synthetic mouse and keyboard events into the X server behind GTK's default display through
 * the XTest extension, and reads back window sizes, single pixels and a whole-screen grab as PNG.
 * Every function works on the Xlib connection that display() takes from GDK, so events and queries
 * share the connection GTK itself uses. Input calls end with XFlush so the events leave the
 * client's buffer at once; keyboard-map changes and window moves use XSync so the server has
 * applied them before the call returns. A keysym that no key produces is first bound to an unused
 * keycode by codeFor.
 */
#include "support/gui/XTestInput.h"

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/WindowGtk.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

#include <cstring>

namespace guitest {

namespace {

Display* display()
{
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// Gives the keycode that produces this keysym. Failing that, it looks from the highest keycode
// down for one whose every keysym slot is NoSymbol, binds the keysym there and returns it. Returns
// 0 when no key is free. The binding is not undone, so a later lookup finds the same key through
// XKeysymToKeycode.
KeyCode codeFor(const std::string& name)
{
    const KeySym symbol = XStringToKeysym(name.c_str());
    if (KeyCode code = XKeysymToKeycode(display(), symbol))
        return code;
    // Put the keysym on the highest key that has none.
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(display(), &low, &high);
    // The map holds perCode keysyms for each keycode from low up, so code's slots start at (code -
    // low) * perCode; with low 8 and perCode 7, keycode 255 starts at 1729.
    KeySym* map = XGetKeyboardMapping(display(), KeyCode(low), high - low + 1, &perCode);
    KeyCode free = 0;
    for (int code = high; code >= low && !free; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - low) * perCode + i] == NoSymbol;
        if (empty)
            free = KeyCode(code);
    }
    XFree(map);
    if (!free)
        return 0;
    KeySym symbols[2] = { symbol, symbol };
    // One keycode gets two keysyms, the plain and the shifted slot, both the same symbol, so a
    // held Shift sends the same keysym. XSync makes the server apply the mapping before any fake
    // key event uses it.
    XChangeKeyboardMapping(display(), free, 2, symbols, 1);
    XSync(display(), False);
    return free;
}

}

// The content point is scaled to pixels and offset by the content origin inside the X window, then
// translated to root coordinates. For example, origin (0, 30), scale 2 and point (10, 5) give (20,
// 40) in the window. The int conversions truncate fractions.
void moveMouse(const platform::gtk::WindowGtk& window, platform::Point inContent)
{
    const platform::Point origin = window.contentOrigin();
    const double scale = window.contentScale();
    int rootX = 0, rootY = 0;
    ::Window child;
    XTranslateCoordinates(display(), window.x11Window(), DefaultRootWindow(display()), int(origin.x + inContent.x * scale),
        int(origin.y + inContent.y * scale), &rootX, &rootY, &child);
    XTestFakeMotionEvent(display(), -1, rootX, rootY, CurrentTime);
    XFlush(display());
}

void mouseButton(bool down, unsigned button)
{
    XTestFakeButtonEvent(display(), button, down ? True : False, CurrentTime);
    XFlush(display());
}

// Returns without sending anything if XQueryPointer fails.
void releaseHeldButtons()
{
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display(), DefaultRootWindow(display()), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return;
    for (unsigned button = 1; button <= 5; ++button) {
        // Button1Mask to Button5Mask are consecutive bits, so shifting Button1Mask by button - 1
        // picks that button's bit.
        if (mask & (Button1Mask << (button - 1)))
            XTestFakeButtonEvent(display(), button, False, CurrentTime);
    }
    XFlush(display());
}

void click()
{
    mouseButton(true);
    mouseButton(false);
}

void doubleClick()
{
    // All four events go to the server in one write: sent one by one, a busy machine may
    // put more than the double-click time between them.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(display(), 1, True, CurrentTime);
        XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    }
    XFlush(display());
}

void scrollWheel(int notches)
{
    // X reports the wheel as buttons 4 (up) and 5 (down). Each notch is one press and release, and
    // zero notches sends nothing.
    const unsigned button = notches < 0 ? 4 : 5;
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        mouseButton(true, button);
        mouseButton(false, button);
    }
}

void pressKey(const std::string& keysymName)
{
    pressKeys({ keysymName });
}

void pressKeys(const std::vector<std::string>& keysymNames)
{
    // Every code is looked up before the first press, so any keyboard-map change codeFor makes is
    // finished before a key goes down.
    std::vector<KeyCode> codes;
    codes.reserve(keysymNames.size());
    for (const auto& name : keysymNames)
        codes.push_back(codeFor(name));
    for (KeyCode code : codes)
        XTestFakeKeyEvent(display(), code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(display(), *it, False, CurrentTime);
    XFlush(display());
}

void holdKey(const std::string& keysymName, bool down)
{
    XTestFakeKeyEvent(display(), codeFor(keysymName), down ? True : False, CurrentTime);
    XFlush(display());
}

void focusKeyboard(const platform::gtk::WindowGtk& window)
{
    focusKeyboard(window.x11Window());
}

void focusKeyboard(unsigned long x11Window)
{
    XSetInputFocus(display(), x11Window, RevertToParent, CurrentTime);
    XFlush(display());
}

platform::Size windowSize(const platform::gtk::WindowGtk& window)
{
    XWindowAttributes attributes {};
    // An empty Size when the window has no X window or its attributes cannot be read.
    if (!window.x11Window() || !XGetWindowAttributes(display(), window.x11Window(), &attributes))
        return {};
    return { double(attributes.width), double(attributes.height) };
}

std::uint32_t windowPixel(const platform::gtk::WindowGtk& window, int x, int y)
{
    // A 1×1 image at window-relative (x, y). Masking with 0xFFFFFF keeps the 24 colour bits as
    // 0xRRGGBB. A read failure gives 0, which is the same value as black.
    XImage* image = XGetImage(display(), window.x11Window(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const auto pixel = std::uint32_t(XGetPixel(image, 0, 0) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixel;
}

void moveWindow(const platform::gtk::WindowGtk& window, int x, int y)
{
    XMoveWindow(display(), window.x11Window(), x, y);
    XSync(display(), False);
}

std::vector<std::uint8_t> screenPicturePNG()
{
    const Window root = DefaultRootWindow(display());
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display(), root, &attributes))
        return {};
    XImage* image = XGetImage(display(), root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    // Four bytes per pixel, row by row: a 2560×2160 screen needs 22,118,400 bytes.
    std::vector<std::uint8_t> argb(std::size_t(image->width) * std::size_t(image->height) * 4);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            // Setting the top byte makes every pixel opaque. The 32-bit word is copied in the
            // machine's byte order.
            const std::uint32_t pixel = std::uint32_t(XGetPixel(image, x, y)) | 0xFF000000u;
            std::memcpy(argb.data() + (std::size_t(y) * std::size_t(image->width) + std::size_t(x)) * 4, &pixel, 4);
        }
    }
    // The size is kept before XDestroyImage frees the image it is read from.
    const int width = image->width, height = image->height;
    XDestroyImage(image);
    auto picture = platform::Image::withBitmap(platform::BitmapImage::fromARGB32(width, height, platform::PixelFormat {}, std::move(argb)));
    if (!picture)
        return {};
    auto png = picture->pngData();
    // Empty when the bitmap cannot become an image or the PNG encoding fails.
    return png.ok() ? png.value() : std::vector<std::uint8_t> {};
}

}
