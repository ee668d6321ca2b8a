/*
 * Builds OAuth tokens from a key and secret or from a form-encoded token response, and saves or
 * restores a token's key and secret as two keychain items named from prefix, provider and part.
 * The session handle is never stored, so a restored token has none.
 */
#include "sharing/OCToken.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/PercentEscape.h"
#include "sharing/SHRKeychainUtils.h"

namespace {

constexpr const char* kStoredTokenService = "OCToken";

// For prefix "App", provider "Twitter" and part "KEY" the account is "OAUTH_App_Twitter_KEY".
std::string storedTokenAccount(const std::string& provider, const std::string& prefix, const char* part)
{
    return platform::format("OAUTH_%@_%@_%@", prefix, provider, part);
}

}

OCToken::OCToken() : key(std::string()), secret(std::string()), sessionHandle(std::string())
{
}

OCToken OCToken::initWithKey_secret(std::string key, std::string secret)
{
    OCToken token;
    token.key = std::move(key);
    token.secret = std::move(secret);
    // The default constructor set an empty handle; resetting makes it absent.
    token.sessionHandle.reset();
    return token;
}

OCToken OCToken::initWithHTTPResponseBody(std::string_view body)
{
    OCToken token;
    // All three start absent, so only pairs present in the body set fields.
    token.key.reset();
    token.secret.reset();
    token.sessionHandle.reset();
    std::size_t at = 0;
    // The <= lets the pair after the last "&" be read; an empty body yields one empty pair and no
    // fields. A pair without "=" is skipped.
    while (at <= body.size()) {
        std::size_t end = body.find('&', at);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view pair = body.substr(at, end - at);
        std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos) {
            std::string_view name = pair.substr(0, equals);
            std::string_view raw = pair.substr(equals + 1);
            // A value that does not unescape to UTF-8 is kept as it arrived, and a repeated name
            // keeps its last value.
            std::string value = platform::unescape(raw).value_or(std::string(raw));
            if (name == "oauth_token")
                token.key = std::move(value);
            else if (name == "oauth_token_secret")
                token.secret = std::move(value);
            else if (name == "oauth_session_handle")
                token.sessionHandle = std::move(value);
        }
        at = end + 1;
    }
    return token;
}

bool OCToken::storeInUserDefaultsWithServiceProviderName_prefix(const std::string& provider, const std::string& prefix) const
{
    // A token missing its key or secret stores nothing.
    if (!key || !secret)
        return false;
    // The secret is written only if the key write succeeded; a failed secret write leaves the key
    // item stored.
    return SHRKeychainUtils::storeUsername_andPassword_forServiceName_updateExisting_error(
               storedTokenAccount(provider, prefix, "KEY"), *key, kStoredTokenService, true)
        && SHRKeychainUtils::storeUsername_andPassword_forServiceName_updateExisting_error(
            storedTokenAccount(provider, prefix, "SECRET"), *secret, kStoredTokenService, true);
}

std::optional<OCToken> OCToken::initWithUserDefaultsUsingServiceProviderName_prefix(const std::string& provider, const std::string& prefix)
{
    auto key
        = SHRKeychainUtils::getPasswordForUsername_andServiceName_error(storedTokenAccount(provider, prefix, "KEY"), kStoredTokenService);
    auto secret = SHRKeychainUtils::getPasswordForUsername_andServiceName_error(
        storedTokenAccount(provider, prefix, "SECRET"), kStoredTokenService);
    if (!key || !secret)
        return std::nullopt;
    return initWithKey_secret(std::move(*key), std::move(*secret));
}
