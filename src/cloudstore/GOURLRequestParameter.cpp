/*
 * Escaping, ordering, parsing and joining of OAuth request parameters. Parsing splits a
 * form-encoded query on "&" and "=" and decodes each part. Joining escapes each name and value
 * with GOAuthEscape and puts "&" between pairs. The ordering compares escaped texts, so a sorted
 * list follows the order of the string that gets signed.
 */
#include "cloudstore/GOURLRequestParameter.h"

#include "utilities/OAuthSigning.h"

#include "platform/foundation/PercentEscape.h"

std::string GOAuthEscape(std::string_view text)
{
    return oauthEscape(text);
}

std::string GOURLRequestParameter::URLEncodedParameterString() const
{
    return GOAuthEscape(m_name) + "=" + GOAuthEscape(m_value.value_or(std::string()));
}

bool GOURLRequestParameter::operator<(const GOURLRequestParameter& other) const
{
    // OAuth orders the escaped texts, which differs from the order of the raw ones ("c2"
    // before "c@" escaped, after it raw).
    std::string name = GOAuthEscape(m_name);
    std::string otherName = GOAuthEscape(other.m_name);
    if (name != otherName)
        return name < otherName;
    // Equal escaped names are ordered by escaped value, and an absent value compares equal to an
    // empty one.
    return GOAuthEscape(m_value.value_or(std::string())) < GOAuthEscape(other.m_value.value_or(std::string()));
}

std::vector<GOURLRequestParameter> GOURLRequestParameter::parametersFromDictionary(const std::map<std::string, std::string>& dictionary)
{
    std::vector<GOURLRequestParameter> parameters;
    // The map yields names in raw byte order, so this list need not be in the escaped order that
    // operator< gives.
    parameters.reserve(dictionary.size());
    for (const auto& [name, value] : dictionary)
        parameters.emplace_back(name, value);
    return parameters;
}

std::vector<GOURLRequestParameter> GOURLRequestParameter::parametersFromString(std::string_view text)
{
    // Names are decoded like values, so that escaping them again on the way out gives back
    // the query the caller wrote rather than a doubly escaped one.
    auto decode = [](std::string_view raw) { return platform::unescapeForm(raw).value_or(std::string(raw)); };
    std::vector<GOURLRequestParameter> parameters;
    std::size_t at = 0;
    while (at < text.size()) {
        // Each "&" ends a pair, so "a&&b" gives an empty-named pair with no value between them. A
        // trailing "&" adds nothing, because the loop stops at the end of the text.
        std::size_t end = text.find('&', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pair = text.substr(at, end - at);
        // Only the first "=" splits, so "a=b=c" has the value "b=c".
        std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            parameters.emplace_back(decode(pair), std::nullopt);
        else
            parameters.emplace_back(decode(pair.substr(0, equals)), decode(pair.substr(equals + 1)));
        at = end + 1;
    }
    return parameters;
}

std::map<std::string, std::string> GOURLRequestParameter::parameterDictionaryFromString(std::string_view text)
{
    std::map<std::string, std::string> dictionary;
    for (auto& parameter : parametersFromString(text))
        dictionary.insert_or_assign(parameter.name(), parameter.value().value_or(std::string()));
    return dictionary;
}

std::string GOURLRequestParameter::parameterStringForParameters(const std::vector<GOURLRequestParameter>& parameters)
{
    std::string text;
    // Pairs are joined in the given order, unsorted, and an empty list gives the empty text.
    for (const auto& parameter : parameters) {
        if (!text.empty())
            text += '&';
        text += parameter.URLEncodedParameterString();
    }
    return text;
}

std::string GOURLRequestParameter::parameterStringForDictionary(const std::map<std::string, std::string>& dictionary)
{
    return parameterStringForParameters(parametersFromDictionary(dictionary));
}
