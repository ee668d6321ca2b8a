#pragma once

// DesktopFrontEnd: what the application's entry needs from the desktop (GTK and WebKit):
// one running instance per data folder, real windows for the application's windows, and
// the desktop's own main loop. It lives in a module of its own (tellora-desktop.so) that
// the program loads only when it opens a window (DesktopModule), so that a headless start
// never loads the desktop libraries. The module works on the program's own run loop,
// settings and application: it uses the program's copies of the stand-in layer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Window;
}

namespace app {

class DesktopFrontEnd {
public:
    virtual ~DesktopFrontEnd() = default;

    // Registers as the running instance for this data folder ("" is the default folder),
    // for the process that holds its library's lock; false when another process already
    // has the name.
    virtual bool becomePrimaryInstance(const std::string& home) = 0;
    // For a later process: hands the URIs to the running one (or asks it to show itself when
    // there are none) without waiting for it to take them.
    enum class HandOver { Sent, NobodyListening, Failed };
    virtual HandOver handOver(const std::string& home, const std::vector<std::string>& uris) = 0;
    // The running instance hears what later starts hand over and their requests to show it.
    virtual void setOpenHandler(std::function<void(const std::vector<std::string>& uris)> handler) = 0;
    virtual void setActivateHandler(std::function<void()> handler) = 0;

    // Attaches the main run loop to the desktop and makes WebKit the web engine; before the
    // application builds its windows.
    virtual void start() = 0;
    // Shows the window (again, when it is already shown).
    virtual void show(const std::shared_ptr<platform::Window>& window) = 0;
    // Frames drawn so far by the window shown last.
    virtual std::uint64_t framesDrawn() const = 0;
    // Iterates until the main run loop is stopped.
    virtual void run() = 0;
};

// The module's one entry: opens the display and answers a new front end, or null when the
// display cannot be opened.
using CreateDesktopFrontEnd = DesktopFrontEnd* (*)();
inline constexpr const char* kCreateDesktopFrontEndSymbol = "tellora_create_desktop_front_end";

}
