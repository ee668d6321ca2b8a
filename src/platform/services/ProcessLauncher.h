#pragma once

// Starting outside programs (the browser opener, the mail hand-off): always an argument
// vector handed to the program directly, never a command line for a shell, so nothing in
// an argument can run anything else.

#include "platform/foundation/Result.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a configured command into arguments: spaces separate them, double quotes keep a
// space inside one. No other shell syntax means anything.
std::vector<std::string> splitCommand(std::string_view command);

// Starts the program (looked up on PATH) with standard input from /dev/null. `exited`
// runs on the calling thread's run loop with the exit status (the signal number plus 128
// for a program that was killed), or with the error when it could not start; then the
// call returns an error too.
Result<void> launchProcess(const std::vector<std::string>& arguments, std::function<void(Result<int>)> exited = {});

}
