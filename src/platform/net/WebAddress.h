#pragma once

// Web addresses as pages, feeds, servers and other programs write them: with spaces,
// non-ASCII letters, "[ ] | ^ { }", a "%" that starts no escape, tabs and line breaks,
// backslashes, international host names. URL takes only the strict form; these readers
// first escape the text the way browsers do and then parse it:
//
// - leading and trailing controls and spaces go, and every tab and line break inside;
// - in http(s) and the other special schemes a backslash is a slash, the slashes after the
//   scheme are optional ("http:host" names a host), the host is lower-cased, read through
//   IDNA (UTS #46, non-transitional) when it holds non-ASCII letters, taken as IPv4 when it
//   ends in a number, and a default port is dropped; "." and ".." path segments resolve;
// - what URL refuses in the user, the path, the query and the fragment is percent-encoded
//   as UTF-8 bytes (existing escapes stay as written).
//
// Text a person types into the address bar keeps its own rules and does not come here.

#include "platform/net/URL.h"

#include <optional>
#include <string_view>

namespace platform::net {

// An absolute address, or nothing when even a browser would not take it.
std::optional<URL> parseWebAddress(std::string_view text);
// `text` resolved against `base`, as a page's link or a redirect's Location is.
std::optional<URL> parseWebAddress(std::string_view text, const URL& base);

}
