/*
 * Bridges OAuth request parameters to the shared OAuth escaping, percent-decoding and
 * form-decoding helpers; parametersFromText makes one parameter per decoded pair, in the order
 * oauthFormDecode yields them.
 */
#include "sharing/OCRequestParameter.h"

#include "platform/foundation/PercentEscape.h"
#include "utilities/OAuthSigning.h"

std::string ocURLEncodedString(std::string_view text)
{
    return oauthEscape(text);
}

std::optional<std::string> ocURLDecodedString(std::string_view text)
{
    return platform::unescape(text);
}

std::vector<OCRequestParameter> OCRequestParameter::parametersFromText(std::string_view text)
{
    std::vector<OCRequestParameter> parameters;
    for (auto& [name, value] : oauthFormDecode(text))
        parameters.emplace_back(std::move(name), std::move(value));
    return parameters;
}
