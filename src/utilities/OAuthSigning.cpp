/*
 * Builds the parts of an OAuth 1.0 signature: escaping, form decoding, the normalised URI and
 * parameter string, the signing key, and the Base64 HMAC-SHA1. oauthSignatureBaseString joins the
 * method, URI and parameter string, escaping the last two once more. oauthHMACSHA1Signature then
 * signs that string with the key from oauthSigningKey.
 */
#include "utilities/OAuthSigning.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Text.h"
#include "platform/security/HMAC.h"

#include <algorithm>

std::string oauthEscape(std::string_view text)
{
    return platform::escapeComponent(text);
}

std::vector<OAuthParameter> oauthFormDecode(std::string_view text)
{
    std::vector<OAuthParameter> parameters;
    // A part whose escapes do not decode is kept as raw text, so the pair is not dropped.
    auto decode = [](std::string_view raw) { return platform::unescapeForm(raw).value_or(std::string(raw)); };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.find('&', at), text.size());
        std::string_view pair = text.substr(at, end - at);
        at = end + 1;
        // Empty pairs, as from "&&" or a leading or trailing "&", are skipped.
        if (pair.empty())
            continue;
        // Only the first "=" splits, so "a=b=c" gives the name "a" and the value "b=c".
        std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            parameters.emplace_back(decode(pair), std::string());
        else
            parameters.emplace_back(decode(pair.substr(0, equals)), decode(pair.substr(equals + 1)));
    }
    return parameters;
}

std::string oauthBaseStringURI(const platform::net::URL& url)
{
    const std::string& scheme = url.scheme();
    std::string host = platform::text::toLowerASCII(url.host());
    // A host holding a colon is written in brackets, the way an IPv6 literal appears in a URI.
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    std::string text = scheme + "://" + host;
    if (auto port = url.port()) {
        bool isDefault = (scheme == "http" && *port == 80) || (scheme == "https" && *port == 443);
        if (!isDefault)
            text += ":" + std::to_string(*port);
    }
    const std::string& path = url.percentEncodedPath();
    text += path.empty() ? "/" : path;
    return text;
}

std::string oauthNormalizedParameters(const std::vector<OAuthParameter>& parameters)
{
    std::vector<OAuthParameter> escaped;
    escaped.reserve(parameters.size());
    // Sorting follows escaping, so the escaped bytes decide the order: "aé" escapes to "a%C3%A9"
    // and sorts before "ab".
    for (const auto& [name, value] : parameters)
        escaped.emplace_back(oauthEscape(name), oauthEscape(value));
    // Pairs compare by name, then value: the order RFC 5849 §3.4.1.3.2 asks for.
    std::sort(escaped.begin(), escaped.end());
    std::string joined;
    for (const auto& [name, value] : escaped) {
        if (!joined.empty())
            joined += '&';
        joined.append(name).append("=").append(value);
    }
    return joined;
}

std::string oauthSignatureBaseString(std::string_view method, const platform::net::URL& url, const std::vector<OAuthParameter>& parameters)
{
    // The parameter string is escaped a second time here, so "a=x y" becomes "a=x%20y" and then
    // "a%3Dx%2520y"; the method is used as given.
    return std::string(method) + "&" + oauthEscape(oauthBaseStringURI(url)) + "&" + oauthEscape(oauthNormalizedParameters(parameters));
}

std::string oauthSigningKey(std::string_view consumerSecret, std::string_view tokenSecret)
{
    return oauthEscape(consumerSecret) + "&" + oauthEscape(tokenSecret);
}

std::string oauthHMACSHA1Signature(std::string_view baseString, std::string_view key)
{
    platform::Data code = platform::hmacSHA1(key, baseString);
    // A 20-byte code is 28 characters, well inside one line of the wrapping encoder.
    char buffer[32];
    std::size_t size = sizeof buffer;
    // size carries the buffer's capacity in and the written length out; a failed encoding yields
    // an empty signature.
    if (!base64EncodeWrapped(code.data(), code.size(), buffer, size))
        return {};
    return std::string(buffer, size);
}
