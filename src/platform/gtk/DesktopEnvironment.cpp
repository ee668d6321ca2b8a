#include "platform/gtk/DesktopEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace platform::gtk {

namespace {

bool isSet(const std::function<const char*(const char*)>& lookup, const char* name)
{
    const char* value = lookup(name);
    return value && *value;
}

bool findRenderNode()
{
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", failed)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0 && ::access(entry.path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

// Where GLib looks before it would start a bus of its own.
bool findSessionBus()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat socket { };
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode);
}

}

std::vector<std::pair<std::string, std::string>> desktopSettingsFor(
    const MachineFacts& facts, const std::function<const char*(const char*)>& lookup)
{
    std::vector<std::pair<std::string, std::string>> settings;
    if (!facts.renderNode) {
        // GTK draws with cairo and never opens GL; a person who chose a renderer or GDK's
        // debugging keeps that choice whole.
        if (!isSet(lookup, "GSK_RENDERER") && !isSet(lookup, "GDK_DEBUG") && !isSet(lookup, "GDK_DISABLE")) {
            settings.emplace_back("GDK_DEBUG", "gl-disable");
            settings.emplace_back("GSK_RENDERER", "cairo");
        }
        // The engine hands pages to the window in shared memory instead of GPU buffers,
        // which spares the window's process the rasteriser; pages look the same.
        if (!isSet(lookup, "WEBKIT_DISABLE_DMABUF_RENDERER"))
            settings.emplace_back("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    }
    // The accessibility bus is found through the session bus: without one there is nothing
    // to announce the window to.
    if (!facts.sessionBus && !isSet(lookup, "GTK_A11Y"))
        settings.emplace_back("GTK_A11Y", "none");
    return settings;
}

const MachineFacts& thisMachine()
{
    static const MachineFacts facts { findRenderNode(), findSessionBus() };
    return facts;
}

void applyDesktopSettings()
{
    for (const auto& [name, value] : desktopSettingsFor(thisMachine(), [](const char* name) { return std::getenv(name); }))
        ::setenv(name.c_str(), value.c_str(), 1);
}

}
