#pragma once

// Where the application keeps its files, following the XDG base directories:
//   documents      $XDG_DATA_HOME/tellora/Documents
//   caches         $XDG_CACHE_HOME/tellora
//   configuration  $XDG_CONFIG_HOME/tellora
//   temporary      a private mkdtemp folder made on first use, removed with everything
//                  in it when the process exits (a process that was killed leaves it to
//                  the next start's removeAbandonedTemporaryFolders)
// One root moves all of them (the --home option, or the TELLORA_HOME environment
// variable): <root>/Documents, <root>/Caches, <root>/Config, <root>/tmp. Every test
// runs under a fresh root.
//
// Paths built from data (titles, identifiers, names from the network) go through
// guardedPath(), which keeps them inside their folder.

#include "platform/foundation/Result.h"

#include <string>
#include <string_view>

namespace platform {

class Folders {
public:
    // Moves every folder under `root`; an empty root returns to the XDG locations.
    static void setRoot(std::string root);
    static std::string root();

    static std::string documents();
    static std::string caches();
    static std::string configuration();
    static std::string temporary();
    // Removes the temporary folders (partial downloads, previews, print files) that
    // processes which ended without cleaning up left beside this one's; a folder whose
    // process still runs stays. Answers how many went.
    static int removeAbandonedTemporaryFolders();
    // The application bundle's resources (see Bundle): TELLORA_RESOURCES, the build
    // tree's resources/ folder, or <prefix>/share/tellora next to the executable.
    static std::string resources();
    static void setResources(std::string path);

    // Joins `relative` to `base`, refusing what would leave `base`: an empty name, an
    // absolute path, a ".." component, or an embedded NUL. "." components are dropped.
    static Result<std::string> guardedPath(std::string_view base, std::string_view relative);

    // True when `identifier` has the UUID form (8-4-4-4-12 hex digits), the only form of
    // record identifier that may become a folder name.
    static bool isUUIDForm(std::string_view identifier);
};

}
