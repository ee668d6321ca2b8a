#pragma once

// Loads the desktop module (tellora-desktop.so) and creates its front end. The module is
// looked for beside the executable (a build tree) and then in ../lib/tellora/ (an installed
// tree). Null when it cannot be loaded (said in one line on standard error) or when the
// display cannot be opened; the application then runs headless.

#include "app/DesktopFrontEnd.h"

#include <memory>

namespace app {

std::unique_ptr<DesktopFrontEnd> loadDesktopFrontEnd();

}
