/*
 * Replaces the five markup characters with entities byte by byte; multibyte UTF-8 passes
 * untouched, since all of its bytes are above 0x7F.
 */
#include "utilities/HTMLText.h"

namespace {

std::string escapeMarkup(std::string_view text, bool keepAmpersands)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            // When kept, an "&amp;" in the input stays "&amp;" instead of becoming "&amp;amp;".
            out += keepAmpersands ? "&" : "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

}

std::string escapeHTMLText(std::string_view text)
{
    return escapeMarkup(text, false);
}

std::string escapeHTMLTextKeepingEntities(std::string_view text)
{
    return escapeMarkup(text, true);
}
