#pragma once

// Reading numbers out of text, shared by the text conversions, the scanner and the
// parsers built on them. Everything here works on ASCII digits in any character type
// (UTF-8 bytes, UTF-16 units) and ignores the process locale, so a desktop locale with a
// decimal comma changes nothing.

#include <locale.h>

#include <cstddef>
#include <limits>
#include <string_view>

namespace platform {

// The value of a hexadecimal digit (either case), or -1 for any other character.
constexpr int hexDigitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

template<typename T>
struct DecimalInteger {
    T value { 0 };
    // Just past the last digit (past the sign when there are no digits).
    std::size_t end { 0 };
    bool hasDigits { false };
};

// An optionally signed decimal integer starting at `at`. On overflow the value is the
// type's limit in the number's direction and all the digits are still read.
template<typename T, typename Char>
DecimalInteger<T> readDecimalInteger(std::basic_string_view<Char> text, std::size_t at)
{
    bool negative = false;
    if (at < text.size() && (text[at] == Char('+') || text[at] == Char('-')))
        negative = text[at++] == Char('-');
    std::size_t firstDigit = at;
    // Accumulated as a negative number so the type's minimum fits.
    T value = 0;
    bool saturated = false;
    for (; at < text.size() && text[at] >= Char('0') && text[at] <= Char('9'); ++at) {
        T digit = static_cast<T>(text[at] - Char('0'));
        if (saturated)
            continue;
        if (value < (std::numeric_limits<T>::min() + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    DecimalInteger<T> result;
    result.end = at;
    result.hasDigits = at != firstDigit;
    if (saturated)
        result.value = negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    else if (negative)
        result.value = value;
    else
        result.value = value == std::numeric_limits<T>::min() ? std::numeric_limits<T>::max() : -value;
    return result;
}

// The end of the decimal number starting at `at`: an optional sign, digits with an
// optional "." and fraction, and an exponent only when digits follow its "e". Answers
// `at` when there are no digits before the exponent.
template<typename Char>
std::size_t decimalNumberEnd(std::basic_string_view<Char> text, std::size_t at)
{
    std::size_t i = at;
    auto digits = [&] {
        std::size_t before = i;
        while (i < text.size() && text[i] >= Char('0') && text[i] <= Char('9'))
            ++i;
        return i - before;
    };
    if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-')))
        ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == Char('.')) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return at;
    if (i < text.size() && (text[i] == Char('e') || text[i] == Char('E'))) {
        std::size_t mark = i++;
        if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-')))
            ++i;
        if (digits() == 0)
            i = mark;
    }
    return i;
}

// The "C" locale, for the C library's conversions ("." as the decimal separator).
locale_t cLocale();

// strtod in the C locale: the number at the start of `text` (0 when there is none).
double decimalToDouble(std::string_view text);

}
