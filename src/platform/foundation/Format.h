#pragma once

// format(): the application's printf-style format strings, used as they stand.
//
//     platform::format("chars: %d words: %d", 12, 3);
//     platform::format("%@ - %.2f%%", title, ratio * 100);
//
// Conversions: %@ (strings, Values, Errors, numbers), %d %i %u %o %x %X %c %C %s %p, the
// floating conversions %f %F %e %E %g %G %a %A, and %%; flags "-+ #0", field widths and
// precisions (also "*"), the length modifiers hh h l ll q z j t L, and positions ("%2$@").
// Arguments are checked against their conversion: a missing argument prints
// kMissingArgument, one of the wrong kind prints kWrongArgument; nothing is read from
// memory that was not passed. Integers are cut to the width the modifier names, as C does
// ("%x" of -1 is "ffffffff"). Numbers always use "." as the decimal separator.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kMissingArgument = "(missing argument)";
inline constexpr std::string_view kWrongArgument = "(wrong argument)";

// One argument of format(), made implicitly from the usual types.
class FormatArgument {
public:
    FormatArgument(std::nullptr_t);
    FormatArgument(bool value);
    template<std::integral T>
    FormatArgument(T value)
    {
        if constexpr (std::is_signed_v<T>)
            setSigned(static_cast<long long>(value));
        else
            setUnsigned(static_cast<unsigned long long>(value));
    }
    template<std::floating_point T>
    FormatArgument(T value)
    {
        setReal(static_cast<double>(value));
    }
    FormatArgument(const char* text);
    FormatArgument(const std::string& text);
    FormatArgument(std::string_view text);
    FormatArgument(const Value& value);
    FormatArgument(const Error& error);
    FormatArgument(const void* pointer);

    bool hasInteger() const { return m_hasInteger; }
    bool isUnsigned() const { return m_isUnsigned; }
    unsigned long long integerBits() const { return m_integer; }
    bool hasReal() const { return m_hasReal; }
    double real() const { return m_real; }
    // Strings (for %s and %@); numbers and other values have a description for %@ only.
    bool isString() const { return m_isString; }
    bool hasDescription() const { return m_hasDescription; }
    const std::string& description() const { return m_description; }
    bool hasPointer() const { return m_hasPointer; }
    std::uintptr_t pointer() const { return m_pointer; }

private:
    void setSigned(long long value);
    void setUnsigned(unsigned long long value);
    void setReal(double value);
    void setString(std::string text);

    bool m_hasInteger { false };
    bool m_isUnsigned { false };
    bool m_hasReal { false };
    bool m_isString { false };
    bool m_hasDescription { false };
    bool m_hasPointer { false };
    unsigned long long m_integer { 0 };
    double m_real { 0 };
    std::uintptr_t m_pointer { 0 };
    std::string m_description;
};

std::string formatArguments(std::string_view format, std::span<const FormatArgument> arguments);

template<typename... Arguments>
std::string format(std::string_view formatString, const Arguments&... arguments)
{
    if constexpr (sizeof...(Arguments) == 0) {
        return formatArguments(formatString, {});
    } else {
        const FormatArgument list[] = { FormatArgument(arguments)... };
        return formatArguments(formatString, list);
    }
}

// The description %@ prints for a value: strings as they are, numbers in their shortest
// exact form, arrays and dictionaries in the platform's old-style property-list form.
std::string describe(const Value& value);

}
