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
    if (m_name != other.m_name)
        return m_name < other.m_name;
    return m_value.value_or(std::string()) < other.m_value.value_or(std::string());
}

std::vector<GOURLRequestParameter> GOURLRequestParameter::parametersFromDictionary(const std::map<std::string, std::string>& dictionary)
{
    std::vector<GOURLRequestParameter> parameters;
    for (const auto& [name, value] : dictionary)
        parameters.emplace_back(name, value);
    return parameters;
}

std::vector<GOURLRequestParameter> GOURLRequestParameter::parametersFromString(std::string_view text)
{
    std::vector<GOURLRequestParameter> parameters;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('&', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pair = text.substr(at, end - at);
        std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            parameters.emplace_back(std::string(pair), std::nullopt);
        } else {
            std::string_view raw = pair.substr(equals + 1);
            // A value that does not decode to UTF-8 is kept as it arrived.
            parameters.emplace_back(std::string(pair.substr(0, equals)), platform::unescape(raw).value_or(std::string(raw)));
        }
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
