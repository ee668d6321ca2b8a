#pragma once

// Private to the desktop backend: what GTK and the web engine are told about this machine
// before either starts. Both probe for GL at start-up, and probing a machine without a GPU
// loads and initialises a software rasteriser for nothing: there every frame is drawn by the
// CPU either way, and cairo does it with less start-up work. Without a session bus, GLib
// would fork a bus launcher for each part that looks for one; where none can be reached
// those parts are told so instead. A person's own settings of these variables always win.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::gtk {

struct MachineFacts {
    // A GPU render node this process may open (/dev/dri/renderD*).
    bool renderNode { false };
    // A session bus named in the environment or listening in the runtime folder.
    bool sessionBus { false };
};

// The environment variables to set for these facts; `lookup` answers a variable's value in
// the environment as it is, or null when it is unset.
std::vector<std::pair<std::string, std::string>> desktopSettingsFor(
    const MachineFacts& facts, const std::function<const char*(const char*)>& lookup);

// This process's machine, looked at once.
const MachineFacts& thisMachine();

// Applies desktopSettingsFor(thisMachine()) to the process environment; call before GTK or
// the web engine starts.
void applyDesktopSettings();

}
