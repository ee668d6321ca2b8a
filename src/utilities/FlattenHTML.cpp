#include "utilities/FlattenHTML.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Text.h"

namespace {

// The offset of the first character at or after `offset` that is not white space or a
// line break.
std::size_t skipWhitespace(std::string_view text, std::size_t offset, const platform::CharacterSet& skipped)
{
    while (offset < text.size()) {
        std::size_t next = offset;
        if (!skipped.contains(platform::text::decodeNext(text, next)))
            break;
        offset = next;
    }
    return offset;
}

}

std::string flattenHTML(std::string_view html)
{
    static const platform::CharacterSet skipped = platform::CharacterSet::whitespaceAndNewline();
    std::string result;
    result.reserve(html.size());
    std::size_t offset = 0;
    // The loop reads like a text scanner that skips white space before each scan: the
    // text before a tag is kept, the tag up to its ">" is dropped.
    while (skipWhitespace(html, offset, skipped) < html.size()) {
        offset = skipWhitespace(html, offset, skipped);
        std::size_t open = html.find('<', offset);
        if (open == std::string_view::npos)
            open = html.size();
        result.append(html.substr(offset, open - offset));
        offset = open;
        if (offset >= html.size())
            break;
        std::size_t close = html.find('>', offset);
        if (close == std::string_view::npos)
            break;
        offset = close + 1;
    }
    return result;
}
