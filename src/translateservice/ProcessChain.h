#pragma once

// ProcessChain: programs started with argument vectors (never through a shell unless the
// vector names one), each reading what the one before wrote, with their input and output
// bounded and a deadline after which they are ended.

#include "platform/foundation/Result.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace translateservice {

using Deadline = std::chrono::steady_clock::time_point;

void closeDescriptor(int& fd);
// `input` through the chain; what the last one wrote. `seconds` is only for the message of a
// run that passes `deadline`.
platform::Result<std::string> runProcessChain(const std::vector<std::vector<std::string>>& chain, std::string_view input, Deadline deadline,
    double seconds, std::size_t maxOutputBytes);

}
