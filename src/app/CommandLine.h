#pragma once

// The application's command line:
//   --headless             run without a window (the default when there is no display)
//   --exit-after SECONDS   leave the main loop after that long
//   --home DIR             keep documents, caches, configuration and temporary files under DIR
//   --idiom tablet|phone   the device the interface is laid out for (default tablet)
//   --set KEY=VALUE        override one setting for this run
//   --desktop-entry        print the desktop entry that registers the application (its URL
//                          schemes and the document types it opens) and exit
//   URL or FILE ...        addresses and files to open, handed to the application as the
//                          desktop hands them over (to the instance already running, if any)

#include "platform/foundation/Result.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct CommandLine {
    bool headless { false };
    std::optional<double> exitAfterSeconds;
    std::string home;
    std::string idiom { "tablet" };
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> open;
    bool showHelp { false };
    bool printDesktopEntry { false };

    static platform::Result<CommandLine> parse(const std::vector<std::string>& arguments);
    static const char* usage();
};

// An address or file to open as a URI: a path (relative to the working folder) becomes a
// file URI, anything with a scheme stays as it is.
std::string uriForArgument(const std::string& argument);
}
