#pragma once

// The document preview's pictures and links, judged on the HTML the Markdown renderer
// made as an HTML parser reads it: each address is the one a browser would take
// (entities decoded, quoted values whole), not where a scan of the text guesses it ends.
// Only web addresses (http and https) and the document's own (a relative address, with no
// scheme and no host of its own) are kept; a picture with any other address becomes its
// alternative text, and a link becomes its text.

#include <string>
#include <string_view>

// Whether `address` (as a browser reads the attribute) is a web address or the document's
// own.
bool isWebOrDocumentAddress(std::string_view address);

// Appends `html` to `out` with every picture and link of another address removed. Text
// and attributes are written again escaped; nothing when `html` is not UTF-8.
void appendFilteredPreviewHTML(std::string_view html, std::string& out);
