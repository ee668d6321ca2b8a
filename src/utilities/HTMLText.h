#pragma once

// Outside text (page selections, titles, addresses) placed into HTML we write: it must stay
// text and never become markup, in element content or in a quoted attribute.

#include <string>
#include <string_view>

std::string escapeHTMLText(std::string_view text);
