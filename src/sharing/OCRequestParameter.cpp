#include "sharing/OCRequestParameter.h"

#include "utilities/OAuthSigning.h"

std::string ocURLEncodedString(std::string_view text)
{
    return oauthEscape(text);
}

std::vector<OCRequestParameter> OCRequestParameter::parametersFromText(std::string_view text)
{
    std::vector<OCRequestParameter> parameters;
    for (auto& [name, value] : oauthFormDecode(text))
        parameters.emplace_back(std::move(name), std::move(value));
    return parameters;
}
