/*
 * Scans a UTF-8 text as UTF-16 code units, keeping a unit offset into them. Each scan first skips
 * the code points of the skip set (whitespace and newlines unless changed) and then tries to read
 * one item. Only on success does it move the location past what it read and store the result when
 * a pointer is given. Matching can ignore case through ICU simple case folding, and decimal
 * parsing is left to the NumberText helpers.
 */
#include "platform/foundation/Scanner.h"

#include "platform/foundation/NumberText.h"
#include "platform/foundation/Text.h"

#include <unicode/uchar.h>

#include <limits>

namespace platform {

namespace {

bool isLead(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isTrail(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}

Scanner::Scanner(std::string_view text) : m_text(text), m_units(text::toUTF16(text)), m_skip(CharacterSet::whitespaceAndNewline())
{
}

void Scanner::setScanLocation(std::size_t location)
{
    if (location > m_units.size())
        location = m_units.size();
    // A location between a lead and a trail surrogate moves back to the lead so no code point is
    // split: units D83D DE00 with location 1 become location 0.
    if (location > 0 && location < m_units.size() && isTrail(m_units[location]) && isLead(m_units[location - 1]))
        --location;
    m_location = location;
}

// A lead followed by a trail decodes as a pair, so D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
// = 0x1F600 with width 2. A lone surrogate comes back as itself with width 1.
char32_t Scanner::codePointAt(std::size_t location, std::size_t* width) const
{
    char16_t unit = m_units[location];
    if (isLead(unit) && location + 1 < m_units.size() && isTrail(m_units[location + 1])) {
        if (width)
            *width = 2;
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(m_units[location + 1]) - 0xDC00);
    }
    if (width)
        *width = 1;
    return unit;
}

// Only computes where the next scan would start and leaves m_location alone; with no skip set that
// is m_location itself.
std::size_t Scanner::skipped() const
{
    std::size_t location = m_location;
    if (!m_skip)
        return location;
    while (location < m_units.size()) {
        std::size_t width;
        if (!m_skip->contains(codePointAt(location, &width)))
            break;
        location += width;
    }
    return location;
}

bool Scanner::isAtEnd() const
{
    return skipped() >= m_units.size();
}

// Starts at m_location, so skippable characters not yet passed over are included.
std::string Scanner::remainingString() const
{
    return text::fromUTF16(std::u16string_view(m_units).substr(m_location));
}

std::string Scanner::slice(std::size_t from, std::size_t to) const
{
    return text::fromUTF16(std::u16string_view(m_units).substr(from, to - from));
}

bool Scanner::matchesAt(std::size_t location, std::u16string_view target) const
{
    if (target.size() > m_units.size() - location)
        return false;
    if (m_caseSensitive)
        return std::u16string_view(m_units).substr(location, target.size()) == target;
    // Simple case folding maps one code point to one, so the texts stay aligned.
    std::size_t i = 0;
    while (i < target.size()) {
        std::size_t width;
        char32_t mine = codePointAt(location + i, &width);
        char32_t theirs = target[i];
        if (isLead(target[i]) && i + 1 < target.size() && isTrail(target[i + 1]))
            theirs = 0x10000 + ((char32_t(target[i]) - 0xD800) << 10) + (char32_t(target[i + 1]) - 0xDC00);
        if (u_foldCase(static_cast<UChar32>(mine), U_FOLD_CASE_DEFAULT) != u_foldCase(static_cast<UChar32>(theirs), U_FOLD_CASE_DEFAULT))
            return false;
        // Both sides must use the same number of units for the matched code point, or i would stop
        // pointing at the same place in both texts.
        if ((theirs >= 0x10000 ? 2u : 1u) != width)
            return false;
        i += width;
    }
    return true;
}

bool Scanner::scanString(std::string_view target, std::string* into)
{
    std::u16string units = text::toUTF16(target);
    std::size_t start = skipped();
    // An empty target never matches. On failure the location stays where it was, before any
    // skipped whitespace.
    if (units.empty() || !matchesAt(start, units))
        return false;
    if (into)
        *into = slice(start, start + units.size());
    m_location = start + units.size();
    return true;
}

template<typename StopsAt>
bool Scanner::scanUntil(StopsAt stopsAt, std::string* into)
{
    std::size_t start = skipped();
    std::size_t end = start;
    while (end < m_units.size()) {
        std::size_t width;
        if (stopsAt(end, codePointAt(end, &width)))
            break;
        end += width;
    }
    // Reading nothing is a failure and leaves the location before the skipped characters.
    if (end == start)
        return false;
    if (into)
        *into = slice(start, end);
    m_location = end;
    return true;
}

bool Scanner::scanUpToString(std::string_view stop, std::string* into)
{
    std::u16string units = text::toUTF16(stop);
    // An empty stop string never stops the scan, so it reads to the end of the text.
    return scanUntil([&](std::size_t location, char32_t) { return !units.empty() && matchesAt(location, units); }, into);
}

bool Scanner::scanCharactersFromSet(const CharacterSet& set, std::string* into)
{
    return scanUntil([&](std::size_t, char32_t c) { return !set.contains(c); }, into);
}

bool Scanner::scanUpToCharactersFromSet(const CharacterSet& set, std::string* into)
{
    return scanUntil([&](std::size_t, char32_t c) { return set.contains(c); }, into);
}

template<typename T>
bool Scanner::scanDecimal(T* into)
{
    auto number = readDecimalInteger<T>(std::u16string_view(m_units), skipped());
    if (!number.hasDigits)
        return false;
    if (into)
        *into = number.value;
    m_location = number.end;
    return true;
}

bool Scanner::scanInt(int* into)
{
    return scanDecimal(into);
}

bool Scanner::scanLongLong(long long* into)
{
    return scanDecimal(into);
}

bool Scanner::scanDouble(double* into)
{
    std::size_t start = skipped();
    std::size_t end = decimalNumberEnd(std::u16string_view(m_units), start);
    if (end == start)
        return false;
    if (into)
        *into = decimalToDouble(slice(start, end));
    m_location = end;
    return true;
}

template<typename T>
bool Scanner::scanHex(T* into)
{
    std::size_t i = skipped();
    auto hexDigit = [&](std::size_t at) { return at < m_units.size() ? hexDigitValue(m_units[at]) : -1; };
    // The 0x prefix is taken only when a hex digit follows. In "0xg" just the "0" is read and the
    // scan stops at the x.
    if (i + 1 < m_units.size() && m_units[i] == u'0' && (m_units[i + 1] == u'x' || m_units[i + 1] == u'X') && hexDigit(i + 2) >= 0)
        i += 2;
    std::size_t firstDigit = i;
    T value = 0;
    bool saturated = false;
    for (int digit; (digit = hexDigit(i)) >= 0; ++i) {
        // Shifting a value above max >> 4 would overflow, so the rest of the digits are still read
        // but the result becomes the maximum. For a 32-bit unsigned, "123456789" holds 0x12345678
        // after eight digits, which exceeds 0x0FFFFFFF, so it yields 0xFFFFFFFF.
        if (value > (std::numeric_limits<T>::max() >> 4))
            saturated = true;
        else
            value = static_cast<T>((value << 4) | static_cast<T>(digit));
    }
    if (i == firstDigit)
        return false;
    if (into)
        *into = saturated ? std::numeric_limits<T>::max() : value;
    m_location = i;
    return true;
}

bool Scanner::scanHexInt(unsigned* into)
{
    return scanHex(into);
}

bool Scanner::scanHexLongLong(unsigned long long* into)
{
    return scanHex(into);
}

}
