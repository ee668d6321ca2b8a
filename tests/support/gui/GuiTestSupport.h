#pragma once

// The desktop backend's tests run on an X server of their own: the first test that needs a
// display starts Xvfb on a free display number (and GTK on it); the server ends with the
// test process. Without Xvfb, or when it cannot start, the tests are skipped.

#include <string>

namespace guitest {

// Whether a display is open for GTK; the first call starts the server.
bool ensureDisplay();
// Why no display could be opened, for the skip message.
const std::string& displayProblem();

// Before the first display: the desktop's accessibility stays on, announced on a session
// bus and an accessibility bus of the test's own (they end with the test process), where a
// screen reader (or the test) reads the window. False, with displayProblem() saying why,
// when they cannot be started or GTK already started without them.
bool useAccessibilityBus();

}

#define REQUIRE_DISPLAY()                                                                         \
    do {                                                                                          \
        if (!guitest::ensureDisplay())                                                            \
            GTEST_SKIP() << "no X server for the desktop backend: " << guitest::displayProblem(); \
    } while (0)
