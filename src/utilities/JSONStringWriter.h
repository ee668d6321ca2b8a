#pragma once

// Writes text as a JSON string, quotes included: '"' and '\' escaped, the short escapes for
// backspace, form feed, line feed, carriage return and tab, "\u00xx" for the other control
// bytes, every other byte as it is. With Solidus::Escaped "/" is written "\/" as well, so
// the text can never close a script element it is placed in.

#include <string>
#include <string_view>

namespace json {

enum class Solidus { AsIs, Escaped };

void appendString(std::string& out, std::string_view text, Solidus solidus = Solidus::AsIs);

}
