/*
 * Keeps header fields as an ordered list of name and value pairs whose names match after folding
 * each character with std::tolower. set updates the first match in place and drops any later ones,
 * add appends, and get, combined and all scan the list from front to back, so every lookup walks
 * the whole field list.
 */
#include "platform/net/HTTPHeaders.h"

#include <algorithm>
#include <cctype>

namespace platform::net {

// The lengths are compared first, so std::equal never reads past b. The cast to unsigned char
// keeps bytes above 0x7f from reaching tolower as negative values. For example, "Content-Length"
// equals "content-length".
bool HTTPHeaders::namesEqual(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

void HTTPHeaders::set(std::string_view name, std::string_view value)
{
    // Only the first match is updated, so that field keeps its position and the spelling of its
    // name; a name not yet present goes to the end of the list.
    auto it = std::find_if(m_fields.begin(), m_fields.end(), [&](const Field& f) { return namesEqual(f.first, name); });
    if (it == m_fields.end()) {
        m_fields.emplace_back(std::string(name), std::string(value));
        return;
    }
    it->second = std::string(value);
    // Later duplicates go: after set() the name has exactly one value.
    m_fields.erase(
        std::remove_if(std::next(it), m_fields.end(), [&](const Field& f) { return namesEqual(f.first, name); }), m_fields.end());
}

void HTTPHeaders::add(std::string_view name, std::string_view value)
{
    m_fields.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name)
{
    // Every field whose name matches is removed; a name that is absent leaves the list unchanged.
    std::erase_if(m_fields, [&](const Field& f) { return namesEqual(f.first, name); });
}

std::optional<std::string> HTTPHeaders::get(std::string_view name) const
{
    for (const auto& [fieldName, value] : m_fields) {
        if (namesEqual(fieldName, name))
            return value;
    }
    return std::nullopt;
}

// For example, the fields "Accept: a" and "accept: b" give "a, b". A single field comes back as it
// is, and an empty value still takes part, so "a" followed by "" gives "a, ".
std::optional<std::string> HTTPHeaders::combined(std::string_view name) const
{
    std::optional<std::string> out;
    for (const auto& [fieldName, value] : m_fields) {
        if (!namesEqual(fieldName, name))
            continue;
        if (out)
            *out += ", " + value;
        else
            out = value;
    }
    return out;
}

std::vector<std::string> HTTPHeaders::all(std::string_view name) const
{
    // Values come back in list order; the vector is empty when no field matches.
    std::vector<std::string> out;
    for (const auto& [fieldName, value] : m_fields) {
        if (namesEqual(fieldName, name))
            out.push_back(value);
    }
    return out;
}

}
