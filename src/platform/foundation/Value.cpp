#include "platform/foundation/Value.h"

#include "platform/foundation/Assertions.h"

#include <algorithm>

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

Dictionary Dictionary::adopt(Members members)
{
    Dictionary dictionary;
    dictionary.m_members = std::move(members);
    Members& all = dictionary.m_members;
    auto byKey = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    if (std::is_sorted(all.begin(), all.end(), byKey)
        && std::adjacent_find(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first == b.first; }) == all.end())
        return dictionary;
    // Sorted keeping equal keys in their order, then the last of each run of equal keys kept.
    if (all.size() <= 32) {
        for (std::size_t i = 1; i < all.size(); ++i) {
            std::size_t j = i;
            while (j > 0 && all[j].first < all[j - 1].first) {
                std::swap(all[j], all[j - 1]);
                --j;
            }
        }
    } else {
        std::stable_sort(all.begin(), all.end(), byKey);
    }
    auto kept = all.begin();
    for (auto at = all.begin(); at != all.end(); ++at) {
        if (at + 1 != all.end() && (at + 1)->first == at->first)
            continue;
        if (kept != at)
            *kept = std::move(*at);
        ++kept;
    }
    all.erase(kept, all.end());
    return dictionary;
}

Dictionary Dictionary::adopt(iterator first, iterator last)
{
    // A reader's object is small: its members' order is found on their places alone, and
    // each member is then moved once, straight to where it belongs.
    constexpr std::size_t kSmall = 64;
    const auto count = std::size_t(last - first);
    if (count > kSmall)
        return adopt(Members(std::make_move_iterator(first), std::make_move_iterator(last)));
    std::uint8_t order[kSmall];
    for (std::size_t i = 0; i < count; ++i) {
        const auto place = std::uint8_t(i);
        std::size_t j = i;
        // Equal keys keep the order they came in.
        while (j > 0 && first[place].first < first[order[j - 1]].first) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = place;
    }
    Dictionary dictionary;
    dictionary.m_members.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        if (k + 1 < count && first[order[k + 1]].first == first[order[k]].first)
            continue;
        dictionary.m_members.push_back(std::move(first[order[k]]));
    }
    return dictionary;
}

Value& Dictionary::at(std::string_view key)
{
    auto found = find(key);
    VERIFY(found != end());
    return found->second;
}

const Value& Dictionary::at(std::string_view key) const
{
    auto found = find(key);
    VERIFY(found != end());
    return found->second;
}

}
