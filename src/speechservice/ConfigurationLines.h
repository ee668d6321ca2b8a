#pragma once

// The configuration the application writes on a local service's standard input: "key=value"
// lines ended by an empty line. Both local services read it this way; each knows its own
// keys and checks its own values.

#include "platform/foundation/Result.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace speechservice {

// Reads up to the empty line (or 64 KiB) and leaves the rest of `input` unread: its end
// later tells the service that the application is gone.
std::string readConfigurationLines(std::FILE* input);

// Hands each line before the first empty one to `take` as key and value; a line without
// "=" fails the whole configuration.
platform::Result<void> forEachConfigurationLine(
    std::string_view lines, const std::function<void(std::string_view key, std::string value)>& take);

}
