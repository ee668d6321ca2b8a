#pragma once

// Runs one of the checkers in tests/support with the system's Python, where the
// distribution's packages (an independent OAuth 1.0a implementation, the standard library's
// MIME parser) are installed. The checker reads the file named first and writes the file
// named second.

#include <string>

namespace testsupport {

struct ReferenceRun {
    bool ran { false };
    std::string output; // what the checker wrote, or why it did not run
};

ReferenceRun runReferenceScript(const std::string& scriptName, const std::string& input);

}
