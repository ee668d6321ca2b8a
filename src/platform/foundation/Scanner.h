#pragma once

// Scanner: reads a text piece by piece, as the original platform's string scanner did.
//
// Before each scan the characters to be skipped (white space and line breaks unless
// changed; none after setCharactersToBeSkipped(std::nullopt)) are passed over. A scan that
// finds nothing answers false and leaves the scan location where it was, skipped
// characters included. The scan location counts UTF-16 units and never rests inside a
// surrogate pair. Comparisons of scanString and scanUpToString ignore case unless
// setCaseSensitive(true) was called, as the platform's default was.

#include "platform/foundation/CharacterSet.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Scanner {
public:
    explicit Scanner(std::string_view text);

    const std::string& string() const { return m_text; }

    std::size_t scanLocation() const { return m_location; }
    // Clamped to the text's length, and moved back to a character start.
    void setScanLocation(std::size_t location);

    const std::optional<CharacterSet>& charactersToBeSkipped() const { return m_skip; }
    void setCharactersToBeSkipped(std::optional<CharacterSet> set) { m_skip = std::move(set); }

    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }

    // True when only characters to be skipped remain.
    bool isAtEnd() const;
    // The text from the scan location on (nothing is skipped).
    std::string remainingString() const;

    // Passes over `target` when the text continues with it.
    bool scanString(std::string_view target, std::string* into = nullptr);
    // Reads up to (not including) the next `stop`, or to the end when there is none.
    bool scanUpToString(std::string_view stop, std::string* into = nullptr);
    // Reads the longest run of characters in `set`.
    bool scanCharactersFromSet(const CharacterSet& set, std::string* into = nullptr);
    // Reads up to the next character in `set`, or to the end.
    bool scanUpToCharactersFromSet(const CharacterSet& set, std::string* into = nullptr);

    // Decimal integers with an optional sign; on overflow the value is the type's limit
    // and all the digits are still consumed.
    bool scanInt(int* into = nullptr);
    bool scanLongLong(long long* into = nullptr);
    // A decimal number with an optional sign, fraction and exponent ("." as separator).
    bool scanDouble(double* into = nullptr);
    // Hexadecimal digits with an optional "0x" or "0X"; overflow gives the maximum.
    bool scanHexInt(unsigned* into = nullptr);
    bool scanHexLongLong(unsigned long long* into = nullptr);

private:
    // The first location at or after the scan location that is not to be skipped.
    std::size_t skipped() const;
    char32_t codePointAt(std::size_t location, std::size_t* width = nullptr) const;
    bool matchesAt(std::size_t location, std::u16string_view target) const;
    std::string slice(std::size_t from, std::size_t to) const;
    // Reads from the first location not to be skipped up to where `stopsAt(location,
    // codePoint)` holds or the text ends; false when that reads nothing.
    template<typename StopsAt>
    bool scanUntil(StopsAt stopsAt, std::string* into);
    template<typename T>
    bool scanDecimal(T* into);
    template<typename T>
    bool scanHex(T* into);

    std::string m_text;
    std::u16string m_units;
    std::size_t m_location { 0 };
    std::optional<CharacterSet> m_skip;
    bool m_caseSensitive { false };
};

}
