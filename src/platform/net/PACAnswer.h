#pragma once

// PACAnswer: what a proxy auto-configuration script's FindProxyForURL answered, read
// strictly. The answer is a list separated by ";" of "DIRECT", "PROXY host:port" and
// "SOCKS host:port" (keywords in any case, blanks around entries allowed, empty entries
// skipped). Anything else anywhere in the text refuses the whole answer: a script that
// answers nonsense is not half-believed.

#include "platform/foundation/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

struct PACAnswer {
    enum class Type { Direct, HTTP, SOCKS };

    Type type { Type::Direct };
    std::string host; // a host name, an IPv4 address or an IPv6 address without brackets
    int port { 0 };

    bool operator==(const PACAnswer&) const = default;

    // The entries in the script's order; an error for text that is not such a list or
    // holds no entry.
    static Result<std::vector<PACAnswer>> parseList(std::string_view text);
};

}
