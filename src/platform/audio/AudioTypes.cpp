/*
 * Formats audio status codes for log lines, showing a code's four bytes as characters.
 */
#include "platform/audio/AudioTypes.h"

#include <cstdio>

namespace platform::audio {

std::string fourCCText(std::uint32_t code)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        char c = char((code >> (24 - 8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F)
            text[std::size_t(i)] = c;
    }
    return text;
}

std::string statusLine(const char* what, OSStatus status)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s err %4.4s %d", what, fourCCText(std::uint32_t(status)).c_str(), int(status));
    return line;
}

}
