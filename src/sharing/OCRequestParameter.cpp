#include "sharing/OCRequestParameter.h"

#include "platform/foundation/PercentEscape.h"
#include "utilities/OAuthSigning.h"

std::string ocURLEncodedString(std::string_view text)
{
    return oauthEscape(text);
}

std::vector<OCRequestParameter> OCRequestParameter::parametersFromText(std::string_view text)
{
    std::vector<OCRequestParameter> parameters;
    if (text.empty())
        return parameters;
    auto decode = [](std::string_view raw) { return platform::unescape(raw).value_or(std::string(raw)); };
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('&', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pair = text.substr(at, end - at);
        std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            parameters.emplace_back(decode(pair), std::string());
        else
            parameters.emplace_back(decode(pair.substr(0, equals)), decode(pair.substr(equals + 1)));
        at = end + 1;
    }
    return parameters;
}
