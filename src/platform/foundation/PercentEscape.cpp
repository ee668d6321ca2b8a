/*
 * Percent-escapes and unescapes URL text byte by byte. Both escaping functions share appendEscaped
 * and differ only in the test that lets a byte pass through unchanged. Unescaping decodes the
 * escapes first and then checks the whole result for valid UTF-8.
 */
#include "platform/foundation/PercentEscape.h"

#include "platform/foundation/NumberText.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

// Characters that may stand in a URL as they are: the unreserved and reserved characters
// of RFC 2396 and the fragment mark.
bool isLegalInURL(unsigned char c)
{
    // Rejects every byte of 0x80 or above, so a multibyte UTF-8 character is escaped one byte at a
    // time.
    if (c >= 0x80 || c <= 0x20 || c == 0x7F)
        return false;
    return std::string_view("\"%<>[\\]^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
}

void appendEscaped(std::string& out, unsigned char c)
{
    // High nibble first, then low: a space (0x20) becomes "%20".
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}

std::string escapeLegacy(std::string_view text, std::string_view alsoEscape)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        // alsoEscape can only add escapes: naming "&" turns "a&b" into "a%26b", and a character
        // that is already illegal is escaped either way.
        if (isLegalInURL(c) && alsoEscape.find(ch) == std::string_view::npos)
            out += ch;
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string escapeComponent(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (isUnreserved(c))
            out += ch;
        else
            appendEscaped(out, c);
    }
    return out;
}

std::optional<std::string> unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two more characters after the '%', so "%4" at the end stays literal. A negative
        // hexDigitValue also leaves the '%' as plain text.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexDigitValue(text[i + 1]);
            int low = hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    // The check runs after decoding because escapes can produce any byte: "%FF" decodes to a lone
    // 0xFF, and the call answers nothing.
    if (!text::isValidUTF8(out))
        return std::nullopt;
    return out;
}

std::optional<std::string> unescapeForm(std::string_view text)
{
    std::string spaced(text);
    for (char& c : spaced) {
        // The '+' is replaced before decoding, so an escaped plus "%2B" still decodes to a literal
        // '+'.
        if (c == '+')
            c = ' ';
    }
    return unescape(spaced);
}

}
