#pragma once

// Page-side helpers: putting outside text into a script safely (every feature that writes
// outside text into a script does it here) and the whole-page highlight of the bundle's
// "utils" library.

#include <string>
#include <string_view>

namespace browser {

// The text as a double-quoted script string literal: quotes, backslashes, control
// characters, "<" and the two line separators the script language treats as line ends are
// escaped, so no text can end the literal or the script around it.
std::string scriptStringLiteral(std::string_view text);

// The script that marks every occurrence of `text` in a page with the "utils" library.
std::string highlightAllScript(std::string_view text);

// The leading integer of a page's answer, as the count fields read it: "" and text that
// does not start with a number read as 0.
int integerValue(std::string_view text);

}
