#include "platform/foundation/Value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {
// Real to integer without undefined behaviour: NaN gives the fallback, values beyond the
// 64-bit range saturate.
std::int64_t clampedInteger(double r, std::int64_t fallback)
{
    if (std::isnan(r))
        return fallback;
    if (r >= 9223372036854775807.0)
        return INT64_MAX;
    if (r <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<std::int64_t>(r);
}

// Reads a leading number the way the original's string-to-number conversions did:
// leading white space skipped, trailing text ignored, 0 when nothing numeric starts it.
double leadingNumber(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    double value = std::strtod(start, &end);
    return end == start ? 0 : value;
}
}

bool Value::toBool(bool fallback) const
{
    switch (kind()) {
    case Kind::Bool:
        return asBool();
    case Kind::Integer:
        return asInteger() != 0;
    case Kind::Real:
        return asReal() != 0;
    case Kind::String: {
        // "YES", "true", "y" or a non-zero number count as true.
        const std::string& s = asString();
        std::size_t i = s.find_first_not_of(" \t\n");
        if (i == std::string::npos)
            return false;
        char c = s[i];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't')
            return true;
        return leadingNumber(s) != 0;
    }
    default:
        return fallback;
    }
}

std::int64_t Value::toInteger(std::int64_t fallback) const
{
    switch (kind()) {
    case Kind::Bool:
        return asBool() ? 1 : 0;
    case Kind::Integer:
        return asInteger();
    case Kind::Real:
        return clampedInteger(asReal(), fallback);
    case Kind::String:
        return clampedInteger(leadingNumber(asString()), fallback);
    default:
        return fallback;
    }
}

double Value::toReal(double fallback) const
{
    switch (kind()) {
    case Kind::Bool:
        return asBool() ? 1 : 0;
    case Kind::Integer:
        return static_cast<double>(asInteger());
    case Kind::Real:
        return asReal();
    case Kind::String:
        return leadingNumber(asString());
    default:
        return fallback;
    }
}

std::string Value::toString(std::string fallback) const
{
    switch (kind()) {
    case Kind::String:
        return asString();
    case Kind::Integer:
        return std::to_string(asInteger());
    case Kind::Bool:
        return asBool() ? "1" : "0";
    case Kind::Real: {
        // The shortest text that reads back as the same number ("0.1", "20").
        char buffer[32];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, asReal());
        return error == std::errc() ? std::string(buffer, end) : fallback;
    }
    default:
        return fallback;
    }
}

const Value& Value::operator[](std::string_view key) const
{
    static const Value null;
    if (!isDictionary())
        return null;
    auto it = asDictionary().find(key);
    return it == asDictionary().end() ? null : it->second;
}

}
