#pragma once

// A set of Unicode code points, for trimming, splitting and scanning. The named sets
// follow the original platform's definitions; sets can also be built from a list of
// characters or from a Unicode property pattern such as "[:Lu:]".

#include <memory>
#include <string_view>

namespace platform {

class CharacterSet {
public:
    // The empty set.
    CharacterSet();

    // Space separators (category Zs) and the tab.
    static CharacterSet whitespace();
    // All separators (category Z), U+0009 to U+000D and U+0085.
    static CharacterSet whitespaceAndNewline();
    // U+000A to U+000D, U+0085, U+2028 and U+2029.
    static CharacterSet newline();
    // Punctuation (category P).
    static CharacterSet punctuation();
    // Letters, marks and numbers (categories L, M and N).
    static CharacterSet alphanumerics();
    // Decimal digits (category Nd).
    static CharacterSet decimalDigits();
    // Letters and marks (categories L and M).
    static CharacterSet letters();
    static CharacterSet uppercaseLetters();
    static CharacterSet lowercaseLetters();
    // Symbols (category S).
    static CharacterSet symbols();
    // Controls and format characters (categories Cc and Cf).
    static CharacterSet controls();

    // The code points of a UTF-8 string.
    static CharacterSet fromCharacters(std::string_view characters);
    // The code points first..last inclusive.
    static CharacterSet fromRange(char32_t first, char32_t last);
    // A Unicode set pattern ("[:P:]", "[[:L:][:Nd:]]", "[a-z]"); an invalid pattern gives
    // the empty set.
    static CharacterSet fromPattern(std::string_view pattern);

    bool contains(char32_t codePoint) const;
    bool isEmpty() const;

    CharacterSet inverted() const;
    CharacterSet unionWith(const CharacterSet& other) const;
    CharacterSet intersectionWith(const CharacterSet& other) const;
    CharacterSet adding(std::string_view characters) const;
    CharacterSet removing(std::string_view characters) const;

    struct Impl;

private:
    explicit CharacterSet(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> m_impl;
};

}
