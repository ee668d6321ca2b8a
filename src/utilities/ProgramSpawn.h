#pragma once

// Starting a helper program: `argv` (its first word searched on the path, never through a
// shell unless the vector names one) reading `input` and writing `output`, with the signal
// state a shell would give it rather than the application's: nothing blocked, and
// SIGINT, SIGPIPE and SIGTERM at their defaults. In a process group of its own when
// `ownGroup`, so that it and whatever it starts can be ended together.

#include <sys/types.h>

#include <string>
#include <vector>

// The spawn's error number; 0 when it started, with its id in `pid`.
int spawnProgram(const std::vector<std::string>& argv, int input, int output, pid_t& pid, bool ownGroup = false);
