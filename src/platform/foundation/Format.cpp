/*
 * Turns printf-style format strings into text from a list of FormatArgument values. Each
 * FormatArgument records what its argument can serve as (integer bits with a signedness, a real, a
 * string, a pointer, and a description for %@), and each conversion picks the form it needs.
 * formatArguments scans the format, parses each directive into a Directive, takes arguments in
 * order or by n$ position and hands them to convert. convert prints numbers through snprintf in
 * the C locale and puts kWrongArgument or kMissingArgument text in place of an argument that does
 * not fit or is absent. describe renders a Value as nested text, which FormatArgument uses for
 * reals and for Values of other kinds.
 */
#include "platform/foundation/Format.h"

#include "platform/foundation/NumberText.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <optional>

namespace platform {

// Counts as a string with description "(null)", so %s and %@ print (null); it also counts as a
// pointer, which %p prints from pointer().
FormatArgument::FormatArgument(std::nullptr_t)
{
    m_isString = true;
    m_hasDescription = true;
    m_description = "(null)";
    m_hasPointer = true;
}

// Stored as the signed integer 0 or 1, so %d and %@ both print 1 for true.
FormatArgument::FormatArgument(bool value)
{
    setSigned(value ? 1 : 0);
}

// A null C string becomes the null argument.
FormatArgument::FormatArgument(const char* text)
{
    if (!text) {
        *this = FormatArgument(nullptr);
        return;
    }
    setString(text);
}

FormatArgument::FormatArgument(const std::string& text)
{
    setString(text);
}

FormatArgument::FormatArgument(std::string_view text)
{
    setString(std::string(text));
}

// Null, Bool, Integer, Real and String map to the matching setters.
FormatArgument::FormatArgument(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        *this = FormatArgument(nullptr);
        return;
    case Value::Kind::Bool:
        setSigned(value.asBool() ? 1 : 0);
        return;
    case Value::Kind::Integer:
        setSigned(value.asInteger());
        return;
    case Value::Kind::Real:
        setReal(value.asReal());
        return;
    case Value::Kind::String:
        setString(value.asString());
        return;
    // Any other kind gets only a description, so %@ is the one conversion that accepts it.
    default:
        m_hasDescription = true;
        m_description = describe(value);
        return;
    }
}

// Only a description, so %@ prints the error and every other conversion prints kWrongArgument.
FormatArgument::FormatArgument(const Error& error)
{
    m_hasDescription = true;
    m_description
        = "Error Domain=" + error.domain() + " Code=" + std::to_string(error.code()) + " \"" + error.localizedDescription() + "\"";
}

// Both a pointer and a description: a null pointer prints (null) with %@ but 0x0 with %p.
FormatArgument::FormatArgument(const void* pointer)
{
    m_hasPointer = true;
    m_pointer = reinterpret_cast<std::uintptr_t>(pointer);
    m_hasDescription = true;
    if (!pointer) {
        m_description = "(null)";
        return;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned long long>(m_pointer), 16);
    m_description = "0x" + std::string(buffer, result.ptr);
}

// Stores the two's-complement bits, so -1 becomes all ones; %u then reads them unsigned at the
// width its length modifier names, e.g. -1 with %u prints 4294967295.
void FormatArgument::setSigned(long long value)
{
    m_hasInteger = true;
    m_isUnsigned = false;
    m_integer = static_cast<unsigned long long>(value);
    m_hasDescription = true;
    m_description = std::to_string(value);
}

void FormatArgument::setUnsigned(unsigned long long value)
{
    m_hasInteger = true;
    m_isUnsigned = true;
    m_integer = value;
    m_hasDescription = true;
    m_description = std::to_string(value);
}

// The description comes from describe, which writes the shortest form that reads back as the same
// double, e.g. 0.1 gives "0.1".
void FormatArgument::setReal(double value)
{
    m_hasReal = true;
    m_real = value;
    m_hasDescription = true;
    m_description = describe(Value(value));
}

void FormatArgument::setString(std::string text)
{
    m_isString = true;
    m_hasDescription = true;
    m_description = std::move(text);
}

namespace {

// Runs snprintf in the C locale, so the decimal separator is always ".", whatever
// locale a toolkit installed for the process.
template<typename T>
std::string printC(const std::string& spec, T value)
{
    locale_t previous = uselocale(cLocale());
    char buffer[128];
    // A 128-byte buffer serves most results; snprintf returns the full length even when it
    // truncates.
    int needed = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    std::string out;
    // When the text did not fit, it is formatted again into a string one byte longer than needed
    // for the terminator, which is then cut off. A negative result leaves the text empty.
    if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof buffer) {
        out.assign(buffer, static_cast<std::size_t>(needed));
    } else if (needed >= 0) {
        out.resize(static_cast<std::size_t>(needed) + 1);
        std::snprintf(out.data(), out.size(), spec.c_str(), value);
        out.resize(static_cast<std::size_t>(needed));
    }
    uselocale(previous);
    return out;
}

// Field widths and precisions are capped so a stray "%999999999d" cannot exhaust memory.
constexpr int kLimit = 4096;

// width and precision stay empty when the directive has none. length holds the modifier as printf
// takes it, after readLengthModifier's mapping.
struct Directive {
    std::string flags;
    std::optional<int> width;
    std::optional<int> precision;
    std::string length;
    char conversion { 0 };
};

bool isFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool isConversion(char c)
{
    return std::string_view("@diuoxXcCspfFeEgGaA").find(c) != std::string_view::npos;
}

// Pads text to a width counted in UTF-16 units.
std::string pad(std::string text, const Directive& d)
{
    // A '-' flag puts the fill after the text. Text at least as wide as the field comes back
    // unchanged, and only spaces are used for fill.
    if (!d.width)
        return text;
    std::size_t length = text::utf16Length(text);
    std::size_t width = static_cast<std::size_t>(*d.width);
    if (length >= width)
        return text;
    std::string fill(width - length, ' ');
    bool left = d.flags.find('-') != std::string::npos;
    return left ? text + fill : fill + text;
}

// Always passes "ll" because every integer reaches snprintf as a long long. '#' is dropped unless
// allowed; e.g. flags "-#", width 6 and conversion x give "%-#6llx".
std::string integerSpec(const Directive& d, bool allowAlternate)
{
    std::string spec = "%";
    for (char flag : d.flags) {
        if (flag == '#' && !allowAlternate)
            continue;
        spec += flag;
    }
    if (d.width)
        spec += std::to_string(*d.width);
    if (d.precision)
        spec += "." + std::to_string(*d.precision);
    spec += "ll";
    spec += d.conversion;
    return spec;
}

// Reinterprets the stored bits at the width the modifier names: with no modifier, 4294967296 with
// %d prints 0, and with hh, 200 prints -56. Modifiers other than hh, h and none keep all 64 bits.
long long signedOfWidth(unsigned long long bits, const std::string& length)
{
    if (length == "hh")
        return static_cast<signed char>(bits);
    if (length == "h")
        return static_cast<short>(bits);
    if (length.empty())
        return static_cast<int>(bits);
    return static_cast<long long>(bits);
}

// The unsigned twin: with no modifier, -1's bits print 4294967295; with hh they print 255.
unsigned long long unsignedOfWidth(unsigned long long bits, const std::string& length)
{
    if (length == "hh")
        return static_cast<unsigned char>(bits);
    if (length == "h")
        return static_cast<unsigned short>(bits);
    if (length.empty())
        return static_cast<unsigned int>(bits);
    return bits;
}

// Lets integer conversions take a real, truncated toward zero: 3.9 gives 3 and -2.5 gives the bits
// of -2.
std::optional<unsigned long long> integerBitsOf(const FormatArgument& argument)
{
    if (argument.hasInteger())
        return argument.integerBits();
    if (argument.hasReal()) {
        double r = argument.real();
        // Written as a negated range test so that NaN also fails; a real outside the range yields
        // no bits and the directive prints kWrongArgument.
        if (!(r > -9.3e18 && r < 1.8e19))
            return std::nullopt;
        return r < 0 ? static_cast<unsigned long long>(static_cast<long long>(r)) : static_cast<unsigned long long>(r);
    }
    return std::nullopt;
}

// Only conversions that isConversion accepts get here, so the default case covers exactly
// fFeEgGaA.
std::string convert(const Directive& d, const FormatArgument& argument)
{
    switch (d.conversion) {
    case '@':
        if (!argument.hasDescription())
            return pad(std::string(kWrongArgument), d);
        [[fallthrough]];
    // %@ takes any argument with a description, %s only one marked as a string; both cut the text
    // to the precision with text::prefix before padding.
    case 's': {
        if (d.conversion == 's' && !argument.isString())
            return pad(std::string(kWrongArgument), d);
        std::string text = argument.description();
        if (d.precision)
            text = text::prefix(text, static_cast<std::size_t>(*d.precision));
        return pad(std::move(text), d);
    }
    case 'd':
    case 'i': {
        auto bits = integerBitsOf(argument);
        if (!bits)
            return pad(std::string(kWrongArgument), d);
        Directive plain = d;
        plain.conversion = 'd';
        // i is printed as d; '#' is dropped and the bits are narrowed to the modifier's signed
        // width.
        return printC(integerSpec(plain, false), signedOfWidth(*bits, d.length));
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        auto bits = integerBitsOf(argument);
        if (!bits)
            return pad(std::string(kWrongArgument), d);
        // '#' is kept for o, x and X (0 or 0x prefixes) and dropped for u.
        return printC(integerSpec(d, d.conversion != 'u'), unsignedOfWidth(*bits, d.length));
    }
    case 'c':
    case 'C': {
        if (!argument.hasInteger())
            return pad(std::string(kWrongArgument), d);
        // %c takes an 8-bit character (read as Latin-1), %C one UTF-16 code unit.
        char32_t c
            = d.conversion == 'c' ? static_cast<unsigned char>(argument.integerBits()) : static_cast<char16_t>(argument.integerBits());
        // A lone surrogate from %C, e.g. 0xD83D, cannot be encoded on its own and becomes the
        // replacement character.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = text::kReplacementCharacter;
        std::string text;
        text::appendUTF8(text, c);
        return pad(std::move(text), d);
    }
    case 'p': {
        std::uintptr_t address;
        if (argument.hasPointer())
            address = argument.pointer();
        else if (argument.hasInteger())
            address = static_cast<std::uintptr_t>(argument.integerBits());
        else
            return pad(std::string(kWrongArgument), d);
        // The address is printed as bare hex, so width and flags reach it only through pad, which
        // fills with spaces even when the '0' flag is given.
        std::string text = "0x" + printC("%llx", static_cast<unsigned long long>(address));
        return pad(std::move(text), d);
    }
    default: {
        double value;
        if (argument.hasReal())
            value = argument.real();
        else if (argument.hasInteger())
            value = argument.isUnsigned() ? static_cast<double>(argument.integerBits())
                                          : static_cast<double>(static_cast<long long>(argument.integerBits()));
        else
            return pad(std::string(kWrongArgument), d);
        // No length modifier is passed on, because the value always reaches snprintf as a double.
        std::string spec = "%" + d.flags;
        if (d.width)
            spec += std::to_string(*d.width);
        if (d.precision)
            spec += "." + std::to_string(*d.precision);
        spec += d.conversion;
        return printC(spec, value);
    }
    }
}

// Reads a decimal number at `i`; answers nothing when there is none.
std::optional<int> readNumber(std::string_view format, std::size_t& i)
{
    // Leaves i unmoved and answers nothing when no digit stands at i.
    if (i >= format.size() || format[i] < '0' || format[i] > '9')
        return std::nullopt;
    long value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Saturates at 1 << 20 so long digit runs cannot overflow; "999999999" reads as 1048576,
        // which the caller then caps at 4096.
        value = std::min<long>(value * 10 + (format[i] - '0'), 1 << 20);
        ++i;
    }
    return static_cast<int>(value);
}

// Reads "n$" (n from 1) at `i`: the position of the argument a directive takes; `i` then
// stands past it. Nothing, and `i` unmoved, when there is none.
std::optional<int> readArgumentPosition(std::string_view format, std::size_t& i)
{
    // A zero or a number without '$' leaves i unmoved, so in "%05d" the 0 is later read as a flag
    // and the 5 as the width.
    std::size_t k = i;
    auto number = readNumber(format, k);
    if (!number || *number <= 0 || k >= format.size() || format[k] != '$')
        return std::nullopt;
    i = k + 1;
    return number;
}

// Reads a length modifier at `i`, answering it in the form printf takes ("q" and "j" as
// "ll", "z" and "t" as "l"); empty when there is none.
std::string readLengthModifier(std::string_view format, std::size_t& i)
{
    // Two-letter modifiers are tried first so "hh" and "ll" are not read as "h" and "l".
    for (std::string_view modifier : { "hh", "ll", "h", "l", "q", "z", "j", "t", "L" }) {
        if (format.substr(i).starts_with(modifier)) {
            i += modifier.size();
            // L is kept as L, though no conversion here passes a length modifier for reals.
            return modifier == "q" || modifier == "j" ? "ll" : (modifier == "z" || modifier == "t" ? "l" : std::string(modifier));
        }
    }
    return {};
}

}

std::string formatArguments(std::string_view format, std::span<const FormatArgument> arguments)
{
    std::string out;
    out.reserve(format.size() + 16 * arguments.size());
    std::size_t next = 0; // the next argument taken in order
    // Sequential and positional takes share the list: a positional take does not advance next. An
    // index past the end answers null, which prints as kMissingArgument.
    auto take = [&](std::optional<int> position) -> const FormatArgument* {
        std::size_t index = position ? static_cast<std::size_t>(*position - 1) : next++;
        return index < arguments.size() ? &arguments[index] : nullptr;
    };

    std::size_t i = 0;
    while (i < format.size()) {
        std::size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        std::size_t j = percent + 1;
        // "%%" prints one percent sign and takes no argument.
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j + 1;
            continue;
        }

        Directive d;
        std::optional<int> position = readArgumentPosition(format, j);
        while (j < format.size() && isFlag(format[j]))
            d.flags += format[j++];
        // A star takes an argument, in order or by its own n$ position, even when that argument
        // turns out unusable; a non-integer leaves the width or precision unset. The value is
        // clamped to ±4096.
        auto starArgument = [&]() -> std::optional<int> {
            // "*" or "*n$": the value comes from an integer argument.
            ++j;
            const FormatArgument* argument = take(readArgumentPosition(format, j));
            if (!argument || !argument->hasInteger())
                return std::nullopt;
            return static_cast<int>(std::clamp<long long>(static_cast<long long>(argument->integerBits()), -kLimit, kLimit));
        };
        // A negative star width turns into the '-' flag with the positive width, so -8
        // left-justifies in 8 columns.
        if (j < format.size() && format[j] == '*') {
            auto width = starArgument();
            if (width && *width < 0) {
                d.flags += '-';
                width = -*width;
            }
            d.width = width;
        } else {
            d.width = readNumber(format, j);
        }
        if (j < format.size() && format[j] == '.') {
            ++j;
            if (j < format.size() && format[j] == '*') {
                auto precision = starArgument();
                if (precision && *precision >= 0)
                    d.precision = precision;
            } else {
                // A '.' with no digits means precision 0, so "%.f" prints no decimals. A negative
                // star precision is dropped, as if none were given.
                d.precision = readNumber(format, j).value_or(0);
            }
        }
        // Typed widths and precisions are capped here at kLimit as well.
        if (d.width)
            d.width = std::min(*d.width, kLimit);
        if (d.precision)
            d.precision = std::min(*d.precision, kLimit);
        d.length = readLengthModifier(format, j);
        // An unknown conversion is copied through unchanged, e.g. "%5k" stays "%5k", because i
        // resumes at the unknown character, which the next pass copies as plain text.
        if (j >= format.size() || !isConversion(format[j])) {
            // Not a directive we know: the text stays as written and takes no argument.
            out.append(format.substr(percent, j - percent));
            i = j;
            continue;
        }
        d.conversion = format[j];
        i = j + 1;
        // The argument is taken only once the conversion is known, so a malformed directive does
        // not shift the ones after it.
        const FormatArgument* argument = take(position);
        if (!argument) {
            out += pad(std::string(kMissingArgument), d);
            continue;
        }
        out += convert(d, *argument);
    }
    return out;
}

namespace {

// An empty string, or any character other than alphanumerics and _ . $ / :, calls for quotes.
bool needsQuotes(const std::string& text)
{
    if (text.empty())
        return true;
    for (unsigned char c : text) {
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':'))
            return true;
    }
    return false;
}

// Escapes quotes and backslashes and writes a newline as \n; e.g. the text a"b becomes "a\"b" with
// the quotes around it.
std::string quoted(const std::string& text)
{
    if (!needsQuotes(text))
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Top-level strings and null print plain; inside a container, strings are quoted when needed and
// null prints <null>. Each depth indents by four spaces, and the closing bracket lines up with the
// line that opened it.
void describeInto(std::string& out, const Value& value, int depth, bool nested)
{
    std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
    std::string inner(static_cast<std::size_t>(depth + 1) * 4, ' ');
    switch (value.kind()) {
    case Value::Kind::Null:
        out += nested ? "<null>" : "(null)";
        return;
    case Value::Kind::Bool:
        out += value.asBool() ? "1" : "0";
        return;
    case Value::Kind::Integer:
        out += std::to_string(value.asInteger());
        return;
    case Value::Kind::Real: {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value.asReal());
        out.append(buffer, result.ptr);
        return;
    }
    case Value::Kind::String:
        out += nested ? quoted(value.asString()) : value.asString();
        return;
    // Lowercase hex with a space after every four bytes; e.g. five bytes 01 02 03 04 05 give
    // <01020304 05>.
    case Value::Kind::Data: {
        static const char* hex = "0123456789abcdef";
        out += '<';
        const Data& data = value.asData();
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (i && i % 4 == 0)
                out += ' ';
            out += hex[data[i] >> 4];
            out += hex[data[i] & 15];
        }
        out += '>';
        return;
    }
    // Always printed in UTC with a fixed +0000 offset; the seconds are truncated to a whole
    // time_t.
    case Value::Kind::Date: {
        std::time_t seconds = static_cast<std::time_t>(value.asDate().secondsSince1970);
        std::tm parts {};
        gmtime_r(&seconds, &parts);
        char buffer[64];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &parts);
        out += buffer;
        return;
    }
    // Elements after the first are separated by commas. Dictionary members, in the order the
    // dictionary iterates them, each end with ';'.
    case Value::Kind::Array: {
        out += "(\n";
        const Array& array = value.asArray();
        for (std::size_t i = 0; i < array.size(); ++i) {
            out += inner;
            describeInto(out, array[i], depth + 1, true);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += indent + ")";
        return;
    }
    case Value::Kind::Dictionary: {
        out += "{\n";
        for (const auto& [key, member] : value.asDictionary()) {
            out += inner + quoted(key) + " = ";
            describeInto(out, member, depth + 1, true);
            out += ";\n";
        }
        out += indent + "}";
        return;
    }
    }
}

}

// Starts at depth 0 and not nested, so a plain string comes back as itself.
std::string describe(const Value& value)
{
    std::string out;
    describeInto(out, value, 0, false);
    return out;
}

}
