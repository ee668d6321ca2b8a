#pragma once

// Percent-escaping of text for URLs: exactly two escape sets.
//
// escapeLegacy is the original platform's default escaping: it escapes only what is never
// legal in a URL (controls, space, '"', '%', '<', '>', '[', '\', ']', '^', '`', '{', '|',
// '}', DEL and every non-ASCII character, as UTF-8 bytes) and leaves the reserved
// characters ";/?:@&=+$," and '#' alone. Callers that must also escape some legal
// characters name them, as the platform's call allowed.
//
// escapeComponent keeps only the unreserved characters of RFC 3986 (letters, digits,
// "-", ".", "_", "~"). Query values, form bodies and anything placed inside another URL
// use it.
//
// Escapes are written with upper-case hexadecimal digits.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string escapeLegacy(std::string_view text, std::string_view alsoEscape = {});
std::string escapeComponent(std::string_view text);

// Replaces "%XX" sequences by their bytes. A "%" not followed by two hexadecimal digits
// stays as it is. Answers nothing when the decoded bytes are not valid UTF-8.
std::optional<std::string> unescape(std::string_view text);
// Form decoding: "+" stands for a space, then unescape().
std::optional<std::string> unescapeForm(std::string_view text);

}
