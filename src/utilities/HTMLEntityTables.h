#pragma once

// The HTML named-entity tables behind the escaping and unescaping helpers: each entry
// pairs an entity with its UTF-16 code unit, sorted by code unit for binary search.

#include <cstdint>
#include <span>

struct HTMLEscapeMap {
    const char* escapeSequence;
    std::uint16_t uchar;
};

// The 33 special characters: the markup characters and the typographic ones.
std::span<const HTMLEscapeMap> htmlSpecialCharactersTable();
// Every named entity of HTML 4 and &apos;: 253 entries.
std::span<const HTMLEscapeMap> htmlFullEntityTable();
