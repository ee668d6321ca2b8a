#pragma once

// The desktop entry that registers the application with the desktop: its name, the
// command that starts it with the addresses and files to open, the URL schemes it takes
// (those the bundle declares, the scheme other programs hand pages over by, and the cloud
// store's return scheme made from the application key in the settings) and the document
// types it opens (plain text, HTML, Markdown). scripts/run installs it for the user.

#include <string>
#include <vector>

namespace app {

std::vector<std::string> registeredSchemes();
std::string desktopEntry(const std::string& executable);

}
