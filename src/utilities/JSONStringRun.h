#pragma once

// Where the plain part of a JSON string ends: the first double quote, backslash or (when
// asked) control byte at or after `at`. Both JSON readers spend most of their time here,
// so it looks at eight bytes at a time. `high` collects the bits of every byte passed, so
// that a caller can tell a plain ASCII run (high < 0x80) from one to check as UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace json {

inline std::size_t stringRunEnd(const std::uint8_t* bytes, std::size_t at, std::size_t end, bool stopAtControl, std::uint8_t& high)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t tops = 0x8080808080808080ull;
    std::uint64_t seen = 0;
    while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        const std::uint64_t quote = word ^ (ones * '"');
        const std::uint64_t backslash = word ^ (ones * '\\');
        // A byte is flagged when it is zero (after the xor) or below 0x20; bytes after a
        // flagged one may be flagged too, which only sends the word to the byte loop.
        std::uint64_t hits = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
        if (stopAtControl)
            hits |= (word - ones * 0x20) & ~word;
        if (hits & tops)
            break;
        seen |= word;
        at += 8;
    }
    for (int shift = 0; shift < 64; shift += 8)
        high |= std::uint8_t(seen >> shift);
    while (at < end) {
        const std::uint8_t byte = bytes[at];
        if (byte == '"' || byte == '\\' || (stopAtControl && byte < 0x20))
            break;
        high |= byte;
        ++at;
    }
    return at;
}

}
