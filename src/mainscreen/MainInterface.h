#pragma once

// The main screen's interface definitions:
//   "MainWindow"               the window (a MyWindow), the application delegate, the main
//                              screen controller and the splash screen, with the
//                              delegate's outlets window, viewController and splashScreen
//   "LumorandeViewController"  the main screen's view tree and the controller's outlets,
//                              laid out for the device (tablet or phone) and the current
//                              interface orientation
// The builder knows the controller; the controller only loads its definition by name, so
// whatever makes a controller registers the definitions first. The halo menu registers
// its own view's definition.
//
// loadMainInterface builds "MainWindow" and makes its delegate the application's.

#include "platform/foundation/Result.h"
#include "platform/graphics/Geometry.h"

#include <memory>

class LumorandeAppDelegate;

namespace mainscreen {

inline constexpr const char* kMainInterfaceName = "MainWindow";

// Registers the two definitions; later calls do nothing.
void registerInterfaces();

// Builds the main interface and installs its delegate as the application's delegate.
platform::Result<std::shared_ptr<LumorandeAppDelegate>> loadMainInterface();

// The main view's frame for the device and orientation now: the screen under the status
// bar, as the window holds it.
platform::Rect mainViewFrame();

}
