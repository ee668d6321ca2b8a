/*
 * Converts between text and XML-style entities. Decoding walks forward from each "&" to its ";",
 * encoding rewrites five ASCII bytes, and line breaks become "<br />". Decoding accepts numeric
 * references across all of Unicode and the names of the full HTML entity table. White-space
 * collapsing and tag stripping are passed to NSStringHTML unchanged.
 */
#include "utilities/NSStringXMLEntities.h"

#include "utilities/HTMLEntityTables.h"
#include "utilities/NSStringHTML.h"

#include "platform/foundation/Text.h"

#include <charconv>
#include <optional>

std::string NSStringXMLEntities::stringByDecodingXMLEntities(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t ampersand = text.find('&', offset);
        if (ampersand == std::string_view::npos) {
            result.append(text.substr(offset));
            break;
        }
        result.append(text.substr(offset, ampersand - offset));
        offset = ampersand;
        // The ";" is searched for past later "&"s too: in "&x &amp;" the first "&" reaches the
        // last ";", matches nothing and is kept, and "&amp;" then decodes on its own.
        std::size_t semicolon = text.find(';', ampersand);
        // The longest entity name is eight characters; numeric references are shorter.
        if (semicolon == std::string_view::npos || semicolon - ampersand > 10) {
            result += '&';
            ++offset;
            continue;
        }
        std::string_view escape = text.substr(ampersand, semicolon - ampersand + 1);
        std::optional<char32_t> character;
        // A size above three keeps the digits non-empty before front() reads them; "&#;" falls
        // through to the name lookup and matches nothing.
        if (escape.size() > 3 && escape[1] == '#') {
            std::string_view digits = escape.substr(2, escape.size() - 3);
            int base = 10;
            if (digits.front() == 'x' || digits.front() == 'X') {
                digits.remove_prefix(1);
                base = 16;
            }
            std::uint32_t value = 0;
            auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
            // Any code point from 1 to 0x10FFFF decodes, "&#x1F600;" included; zero, overflow and
            // stray characters leave the reference undecoded.
            if (!digits.empty() && status == std::errc() && end == digits.data() + digits.size() && value > 0 && value <= 0x10FFFF)
                character = (value >= 0xD800 && value <= 0xDFFF) ? platform::text::kReplacementCharacter : char32_t(value);
        } else {
            for (const auto& entry : htmlFullEntityTable()) {
                if (escape == entry.escapeSequence) {
                    character = entry.uchar;
                    break;
                }
            }
        }
        if (!character) {
            // A failed reference keeps its "&" and scanning resumes one byte later, so a reference
            // that follows can still decode.
            result += '&';
            ++offset;
            continue;
        }
        platform::text::appendUTF8(result, *character);
        // Skipping past the ";" decodes each reference once: "&amp;lt;" gives "&lt;".
        offset = semicolon + 1;
    }
    return result;
}

std::string NSStringXMLEntities::stringByEncodingXMLEntities(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    // Works byte by byte: no byte of a multi-byte UTF-8 sequence equals one of these five ASCII
    // characters, so such bytes pass unchanged, and one pass never escapes its own "&amp;".
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '\'':
            result += "&apos;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string NSStringXMLEntities::stringWithNewLinesAsBRs(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        // The pair is tested before decoding, so CR LF gives one "<br />" while "\n\r" gives two;
        // other characters are copied as their source bytes.
        if (text.substr(offset, 2) == "\r\n") {
            result += "<br />";
            offset += 2;
            continue;
        }
        std::size_t start = offset;
        char32_t c = platform::text::decodeNext(text, offset);
        if (c == '\n' || c == '\r' || c == 0x85 || c == 0x0C || c == 0x2028 || c == 0x2029)
            result += "<br />";
        else
            result.append(text.substr(start, offset - start));
    }
    return result;
}

std::string NSStringXMLEntities::stringByRemovingNewLinesAndWhitespace(std::string_view text)
{
    return NSStringHTML::stringByRemovingNewLinesAndWhitespace(text);
}

std::string NSStringXMLEntities::stringByStrippingTags(std::string_view text)
{
    return NSStringHTML::stringByStrippingTags(text);
}
