#pragma once

// The character classes both address readers share: URL, which takes an address as it is
// written, and WebAddress, which makes one of what a person typed. ASCII only, whatever the
// locale.

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform::net::address {

inline bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline bool isSchemeCharacter(char c)
{
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Bytes an address never holds as they are, anywhere in it: controls, space, DEL, bytes past
// ASCII and a few marks that must be escaped.
inline bool isNeverLiteral(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F)
        return true;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

// Where the colon after the scheme the text starts with stands; nothing when it starts
// with none.
inline std::optional<std::size_t> schemeColon(std::string_view text)
{
    if (text.empty() || !isAlpha(text.front()))
        return std::nullopt;
    std::size_t colon = 0;
    while (colon < text.size() && isSchemeCharacter(text[colon]))
        ++colon;
    if (colon >= text.size() || text[colon] != ':')
        return std::nullopt;
    return colon;
}

}
