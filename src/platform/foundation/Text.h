#pragma once

// Text helpers over UTF-8 strings.
//
// Strings are UTF-8 std::string everywhere, but wherever the application counts characters
// (lengths, ranges, cuts, selections) it counts UTF-16 code units, as the original platform
// did. Every offset given in UTF-16 units is moved back to the start of its code point when
// it falls between the two halves of a surrogate pair, so a cut never splits a character
// outside the basic plane. Offsets past the end are clamped to the end.
//
// Bytes that are not valid UTF-8 count as one U+FFFD each (one UTF-16 unit), so every
// function here is total: no input makes it fail or crash.

#include "platform/foundation/CharacterSet.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

// A range of UTF-16 code units; a failed search gives { kNotFound, 0 }.
struct TextRange {
    std::size_t location { 0 };
    std::size_t length { 0 };

    static constexpr TextRange notFound() { return { kNotFound, 0 }; }
    bool found() const { return location != kNotFound; }
    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// Options of searching and comparing; combine with |.
enum class CompareOptions : unsigned {
    None = 0,
    CaseInsensitive = 1,
    Backwards = 4,
    Anchored = 8,
    DiacriticInsensitive = 128,
};
constexpr CompareOptions operator|(CompareOptions a, CompareOptions b)
{
    return static_cast<CompareOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasOption(CompareOptions set, CompareOptions option)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

namespace text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point that starts at `offset` and moves `offset` past it. Invalid or
// truncated sequences (overlong forms, surrogates, values above U+10FFFF) give U+FFFD and
// advance one byte. `offset` must be below text.size().
char32_t decodeNext(std::string_view text, std::size_t& offset);
void appendUTF8(std::string& out, char32_t codePoint);
bool isValidUTF8(std::string_view text);

// Lenient conversions: invalid UTF-8 and lone surrogates become U+FFFD.
std::u16string toUTF16(std::string_view text);
std::string fromUTF16(std::u16string_view text);

// Length in UTF-16 code units.
std::size_t utf16Length(std::string_view text);
// The UTF-8 byte offset of a UTF-16 offset (clamped, backed off to a code-point start).
std::size_t utf8Offset(std::string_view text, std::size_t utf16Offset);
// The UTF-16 offset of a UTF-8 byte offset (clamped, backed off to a code-point start).
std::size_t utf16Offset(std::string_view text, std::size_t utf8Offset);

// The UTF-16 code unit at `index`, or 0 past the end.
char16_t characterAt(std::string_view text, std::size_t index);

// The first `units` UTF-16 units, the text from `index` on, and the units of a range.
std::string prefix(std::string_view text, std::size_t units);
std::string fromIndex(std::string_view text, std::size_t index);
std::string substring(std::string_view text, TextRange range);

// Finds `target` in `text` (within `range` when given) and answers its range in UTF-16
// units, or TextRange::notFound(). Case-insensitive search uses full Unicode case folding;
// diacritic-insensitive search ignores combining marks after canonical decomposition. A
// match always covers whole characters of `text`. An empty target is never found.
TextRange find(std::string_view text, std::string_view target, CompareOptions options = CompareOptions::None);
TextRange find(std::string_view text, std::string_view target, CompareOptions options, TextRange range);
bool contains(std::string_view text, std::string_view target, CompareOptions options = CompareOptions::None);

// Replaces every non-overlapping occurrence, searching from the start.
std::string replaceAll(
    std::string_view text, std::string_view target, std::string_view replacement, CompareOptions options = CompareOptions::None);

// Orders two texts: -1, 0 or 1. Without options the comparison is by UTF-16 code unit, as
// the platform's plain comparison was.
int compare(std::string_view a, std::string_view b, CompareOptions options = CompareOptions::None);

// Removes the characters of `set` from both ends.
std::string trim(std::string_view text, const CharacterSet& set);
std::string trimWhitespace(std::string_view text);
std::string trimWhitespaceAndNewlines(std::string_view text);

// Locale-independent case mapping (full Unicode mappings, so "ß" upper-cases to "SS").
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
// Only the ASCII letters lower-cased, every other byte as it is: for protocol names such as
// schemes, hosts and media types.
std::string toLowerASCII(std::string_view text);

// The pieces between occurrences of `separator`; an empty text gives one empty piece, an
// empty separator gives the whole text.
std::vector<std::string> components(std::string_view text, std::string_view separator);
// The pieces between characters of `set` (adjacent separators give empty pieces).
std::vector<std::string> components(std::string_view text, const CharacterSet& set);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

// Literal prefix and suffix tests. As on the original platform, an empty prefix or suffix
// is never found.
bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);

// Numeric readings of a text as the platform's intValue / longLongValue / doubleValue /
// boolValue did: leading white space skipped, an optional sign, as many digits as there
// are; no number gives 0; integers saturate at the limits of their type.
int intValue(std::string_view text);
long long longLongValue(std::string_view text);
double doubleValue(std::string_view text);
// True for a leading "Y", "y", "T", "t" or a digit 1-9 (after white space, sign and zeros).
bool boolValue(std::string_view text);

}

}
