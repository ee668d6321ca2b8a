#pragma once

// HTML escaping and unescaping of text, table-driven.
//
// The string extensions of the original design become structs of static functions named
// after the class and the extension; the receiver is the first argument.

#include "utilities/HTMLEntityTables.h"

#include <span>
#include <string>
#include <string_view>

enum class EscapeUnicode { No, Yes };

struct NSStringLMNSStringHTMLAdditions {
    // The 33 special characters (markup and typographic) as named entities; every other
    // character, non-ASCII ones included, is kept.
    static std::string lmx_stringByEscapingForHTML(std::string_view text);
    // Every character of the full entity table as its named entity, any other non-ASCII
    // character as a numeric reference.
    static std::string lmx_stringByEscapingForAsciiHTML(std::string_view text);
    // Replaces named entities of the full table and numeric references (1 to 65534),
    // each from "&" to the next ";" and 4 to 10 characters long; anything else stays.
    static std::string lmx_stringByUnescapingFromHTML(std::string_view text);

    // Escapes with `table` (sorted by code unit). Characters outside the basic plane are
    // never in a table; with EscapeUnicode::Yes they are written as one numeric reference
    // of the whole code point.
    static std::string lmx_stringByEscapingHTMLUsingTable_ofSize_escapingUnicode(
        std::string_view text, std::span<const HTMLEscapeMap> table, EscapeUnicode escapeUnicode);
};
