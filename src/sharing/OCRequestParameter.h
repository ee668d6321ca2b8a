#pragma once

// OCRequestParameter: one name and value of a request that an OAuth consumer signs, with
// the escaping OAuth asks for (only letters, digits and "-", ".", "_", "~" stay as they
// are).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The OAuth escaping of a text.
std::string ocURLEncodedString(std::string_view text);
// The text freed of its percent escapes (UTF-8); nothing when the result is not UTF-8.
std::optional<std::string> ocURLDecodedString(std::string_view text);

class OCRequestParameter {
public:
    OCRequestParameter(std::string name, std::string value) : name(std::move(name)), value(std::move(value)) { }
    static OCRequestParameter requestParameterWithName_value(std::string name, std::string value)
    {
        return OCRequestParameter(std::move(name), std::move(value));
    }

    std::string URLEncodedName() const { return ocURLEncodedString(name); }
    std::string URLEncodedValue() const { return ocURLEncodedString(value); }
    // escaped name "=" escaped value
    std::string URLEncodedNameValuePair() const { return URLEncodedName() + "=" + URLEncodedValue(); }

    // A form-encoded "a=1&b=x+y" split into parameters, names and values decoded ("+" is a
    // space); a pair without "=" is a name with an empty value.
    static std::vector<OCRequestParameter> parametersFromText(std::string_view text);

    bool operator==(const OCRequestParameter&) const = default;

    std::string name;
    std::string value;
};
