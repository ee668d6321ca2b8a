#include "utilities/OAuthSigning.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/security/HMAC.h"

std::string oauthEscape(std::string_view text)
{
    return platform::escapeComponent(text);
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
    if (!base64EncodeWrapped(code.data(), code.size(), buffer, size))
        return {};
    return std::string(buffer, size);
}
