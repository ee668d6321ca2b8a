#pragma once

// Page-side helpers: putting outside text into a script safely (every feature that writes
// outside text into a script does it here) and the whole-page highlight of the bundle's
// "utils" library.

#include <functional>
#include <string>
#include <string_view>

namespace platform {
class WebView;
}

namespace browser {

// The text as a double-quoted script string literal: quotes, backslashes, control
// characters, "<" and the two line separators the script language treats as line ends are
// escaped, so no text can end the literal or the script around it.
std::string scriptStringLiteral(std::string_view text);

// Marks every occurrence of `text` in a page with the "utils" library, without waiting on
// the page; `count`, when given, gets how many there are once the page answers (0 when the
// page has no such library).
void highlightAllOccurencesOfString(platform::WebView& webView, std::string_view text, std::function<void(int)> count = {});
void removeAllHighlights(platform::WebView& webView);

// The leading integer of a page's answer, as the count fields read it: "" and text that
// does not start with a number read as 0.
int integerValue(std::string_view text);

}
