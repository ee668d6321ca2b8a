#pragma once

// What a screen reader is told of the window after a step: every control a person can use
// where the window shows it (a button, a segment, a field, the document, an icon, a halo
// item) has a name to say. Each fault names the view as LayoutCheck does.

#include <string>
#include <vector>

namespace platform {
class Window;
}

namespace testsupport {
class MainScreenUnderTest;
}

namespace journey {

std::vector<std::string> unnamedControls(const testsupport::MainScreenUnderTest& screen, platform::Window& window);

}
