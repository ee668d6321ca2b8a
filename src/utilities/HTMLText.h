#pragma once

// Outside text (page selections, titles, addresses) placed into HTML we write: it must stay
// text and never become markup, in element content or in a quoted attribute.

#include <string>
#include <string_view>

std::string escapeHTMLText(std::string_view text);
// The same for text that may already hold entities (a feed summary): its "&" stay as they
// are, so that its entities still read as characters.
std::string escapeHTMLTextKeepingEntities(std::string_view text);
