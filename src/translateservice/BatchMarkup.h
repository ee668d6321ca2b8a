#pragma once

// BatchMarkup: several texts go through one Apertium run as one HTML document, each text
// in a paragraph of its own with a cut mark between them, and come apart again after.
// Apertium keeps the markup and translates only the text between tags, so a page batch
// costs one run however many texts it holds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace translateservice {

// `escape`: the texts are plain text, so "<" and "&" in them are text, not markup.
std::string joinedForTranslation(const std::vector<std::string>& texts, bool escape);
// The texts of a translated document, unescaped when they were escaped; nothing when
// the cut marks did not survive.
std::optional<std::vector<std::string>> splitTranslation(std::string_view document, std::size_t expected, bool escaped);

std::string escapeHTMLText(std::string_view text);
std::string unescapeHTMLText(std::string_view text);
// Valid UTF-8 without NUL bytes: anything else in the bytes becomes U+FFFD.
std::string sanitizedText(std::string_view bytes);

}
