#pragma once

// The system's logging call: one line per message to stderr, no levels. Never pass
// secrets, passwords, tokens, keys or whole request bodies.

#include <functional>
#include <string_view>

namespace platform {

void log(std::string_view message);

// Tests capture log lines; pass an empty function to restore stderr.
void setLogSink(std::function<void(std::string_view)> sink);

}
