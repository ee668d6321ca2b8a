#pragma once

// GOURLRequestParameter: one name and value of an OAuth-signed request, with the escaping,
// ordering and parsing OAuth 1.0 asks for. Escaping keeps only the unreserved characters
// of RFC 3986 (letters, digits, "-", ".", "_", "~") and writes every other byte of the
// UTF-8 text as "%XX" with upper-case digits.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GOURLRequestParameter {
public:
    GOURLRequestParameter() = default;
    GOURLRequestParameter(std::string name, std::optional<std::string> value) : m_name(std::move(name)), m_value(std::move(value)) { }

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::optional<std::string>& value() const { return m_value; }
    void setValue(std::optional<std::string> value) { m_value = std::move(value); }

    // "name=value", both escaped; an absent value gives "name=".
    std::string URLEncodedParameterString() const;
    // By escaped name, then by escaped value, each compared byte by byte.
    bool operator<(const GOURLRequestParameter& other) const;
    bool operator==(const GOURLRequestParameter&) const = default;

    static std::vector<GOURLRequestParameter> parametersFromDictionary(const std::map<std::string, std::string>& dictionary);
    // A form-encoded "a=1&b=&c": every pair in order, name and value decoded ("+" is a
    // space; escapes that are not UTF-8 stay as they arrived); a pair without "=" has no
    // value.
    static std::vector<GOURLRequestParameter> parametersFromString(std::string_view text);
    // The same pairs as a dictionary, a later name replacing an earlier one; a name
    // without a value maps to the empty text.
    static std::map<std::string, std::string> parameterDictionaryFromString(std::string_view text);
    static std::string parameterStringForParameters(const std::vector<GOURLRequestParameter>& parameters);
    static std::string parameterStringForDictionary(const std::map<std::string, std::string>& dictionary);

private:
    std::string m_name;
    std::optional<std::string> m_value;
};

// The OAuth escaping of a text (RFC 3986 unreserved characters kept).
std::string GOAuthEscape(std::string_view text);
