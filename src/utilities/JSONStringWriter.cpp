/*
 * Escapes one string into JSON byte by byte, appending to the caller's buffer rather than building
 * a new string.
 */
#include "utilities/JSONStringWriter.h"

namespace json {

void appendString(std::string& out, std::string_view text, Solidus solidus)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        // Taken unsigned so bytes of 0x80 and above, the parts of UTF-8 characters, reach the
        // default branch and are copied unchanged instead of counting as below 0x20.
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += solidus == Solidus::Escaped ? "\\/" : "/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Other control characters may not stand raw inside a JSON string.
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

}
