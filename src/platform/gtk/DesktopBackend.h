#pragma once

// DesktopBackend: the stand-in UI shown in real windows. Starting it attaches the main run
// loop to GLib (RunLoopGLib), makes WebKit the engine behind WebView::create, keeps one
// desktop window per shown platform Window, makes the general pasteboard the desktop
// clipboard (ClipboardGtk), gives the web engine the shared cookie jar's cookies
// (CookieSyncWebKit) and puts the desktop's dialogs and mail program behind the services
// (DesktopServices). run() then takes the place of the run loop's own run(); closing a
// window stops the run loop, as a termination signal does.

#include "platform/gtk/RunLoopGLib.h"

#include <memory>

namespace platform {
class Window;
class WebView;
}

namespace platform::gtk {

class WindowGtk;

class DesktopBackend {
public:
    // Opens the display once; false when there is none (the caller stays headless).
    static bool initialize();

    // Requires initialize(); one backend at a time.
    DesktopBackend();
    ~DesktopBackend();
    DesktopBackend(const DesktopBackend&) = delete;
    DesktopBackend& operator=(const DesktopBackend&) = delete;

    static DesktopBackend* current();

    RunLoopGLib& runLoop() { return *m_runLoop; }
    // Shows the window (again, when it is already shown) and answers its desktop window.
    WindowGtk& show(const std::shared_ptr<Window>& window);
    // The desktop window of a platform window, or null when it is not shown.
    WindowGtk* windowFor(const std::shared_ptr<Window>& window) const;
    // Whether the web engine's cookies have caught up with the cookie jar's (tests).
    bool cookiesSettled() const;
    // Iterates until the main run loop is stopped.
    void run();

private:
    struct Impl;
    std::unique_ptr<RunLoopGLib> m_runLoop;
    std::unique_ptr<Impl> m_impl;
};

}
