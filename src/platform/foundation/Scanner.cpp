#include "platform/foundation/Scanner.h"

#include "platform/foundation/Text.h"

#include <unicode/uchar.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace platform {

namespace {

bool isLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

}

Scanner::Scanner(std::string_view text)
    : m_text(text)
    , m_units(text::toUTF16(text))
    , m_skip(CharacterSet::whitespaceAndNewline())
{
}

void Scanner::setScanLocation(std::size_t location)
{
    if (location > m_units.size())
        location = m_units.size();
    if (location > 0 && location < m_units.size() && isTrail(m_units[location]) && isLead(m_units[location - 1]))
        --location;
    m_location = location;
}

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
    if (units.empty() || !matchesAt(start, units))
        return false;
    if (into)
        *into = slice(start, start + units.size());
    m_location = start + units.size();
    return true;
}

bool Scanner::scanUpToString(std::string_view stop, std::string* into)
{
    std::u16string units = text::toUTF16(stop);
    std::size_t start = skipped();
    std::size_t end = start;
    while (end < m_units.size() && !(!units.empty() && matchesAt(end, units))) {
        std::size_t width;
        codePointAt(end, &width);
        end += width;
    }
    if (end == start)
        return false;
    if (into)
        *into = slice(start, end);
    m_location = end;
    return true;
}

bool Scanner::scanCharactersFromSet(const CharacterSet& set, std::string* into)
{
    std::size_t start = skipped();
    std::size_t end = start;
    while (end < m_units.size()) {
        std::size_t width;
        if (!set.contains(codePointAt(end, &width)))
            break;
        end += width;
    }
    if (end == start)
        return false;
    if (into)
        *into = slice(start, end);
    m_location = end;
    return true;
}

bool Scanner::scanUpToCharactersFromSet(const CharacterSet& set, std::string* into)
{
    std::size_t start = skipped();
    std::size_t end = start;
    while (end < m_units.size()) {
        std::size_t width;
        if (set.contains(codePointAt(end, &width)))
            break;
        end += width;
    }
    if (end == start)
        return false;
    if (into)
        *into = slice(start, end);
    m_location = end;
    return true;
}

template<typename T>
bool Scanner::scanDecimal(T* into)
{
    std::size_t i = skipped();
    bool negative = false;
    if (i < m_units.size() && (m_units[i] == u'+' || m_units[i] == u'-'))
        negative = m_units[i++] == u'-';
    std::size_t firstDigit = i;
    // Accumulated as a negative number so the type's minimum fits.
    T value = 0;
    bool saturated = false;
    for (; i < m_units.size() && m_units[i] >= u'0' && m_units[i] <= u'9'; ++i) {
        T digit = static_cast<T>(m_units[i] - u'0');
        if (saturated)
            continue;
        if (value < (std::numeric_limits<T>::min() + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (i == firstDigit)
        return false;
    if (into) {
        if (saturated)
            *into = negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        else if (negative)
            *into = value;
        else
            *into = value == std::numeric_limits<T>::min() ? std::numeric_limits<T>::max() : -value;
    }
    m_location = i;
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
    std::size_t i = start;
    auto isDigit = [&](std::size_t at) { return at < m_units.size() && m_units[at] >= u'0' && m_units[at] <= u'9'; };
    if (i < m_units.size() && (m_units[i] == u'+' || m_units[i] == u'-'))
        ++i;
    std::size_t digits = 0;
    while (isDigit(i))
        ++i, ++digits;
    if (i < m_units.size() && m_units[i] == u'.') {
        ++i;
        while (isDigit(i))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < m_units.size() && (m_units[i] == u'e' || m_units[i] == u'E')) {
        std::size_t exponent = i + 1;
        if (exponent < m_units.size() && (m_units[exponent] == u'+' || m_units[exponent] == u'-'))
            ++exponent;
        if (isDigit(exponent)) {
            i = exponent;
            while (isDigit(i))
                ++i;
        }
    }
    if (into) {
        std::string number = slice(start, i);
        *into = strtod_l(number.c_str(), nullptr, cLocale());
    }
    m_location = i;
    return true;
}

template<typename T>
bool Scanner::scanHex(T* into)
{
    std::size_t i = skipped();
    auto hexDigit = [&](std::size_t at) -> int {
        if (at >= m_units.size())
            return -1;
        char16_t c = m_units[at];
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    if (i + 1 < m_units.size() && m_units[i] == u'0' && (m_units[i + 1] == u'x' || m_units[i + 1] == u'X')
        && hexDigit(i + 2) >= 0)
        i += 2;
    std::size_t firstDigit = i;
    T value = 0;
    bool saturated = false;
    for (int digit; (digit = hexDigit(i)) >= 0; ++i) {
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
