#pragma once

// OCToken: an OAuth request or access token: its key, its secret and, where the service
// refreshes access tokens, the session handle that refreshes it. A field the service did
// not send stays absent.

#include <optional>
#include <string>
#include <string_view>

class OCToken {
public:
    // The empty token: all three fields empty texts.
    OCToken();
    static OCToken initWithKey_secret(std::string key, std::string secret);
    // "oauth_token=...&oauth_token_secret=...&oauth_session_handle=...", values unescaped;
    // other pairs are ignored.
    static OCToken initWithHTTPResponseBody(std::string_view body);

    // The token kept under a provider's name and an application prefix. Key and secret are
    // secrets, so they go to the keychain (accounts "OAUTH_<prefix>_<provider>_KEY" and
    // "..._SECRET"), not to the readable user defaults. Storing answers whether both were
    // written; loading answers nothing unless both are there.
    bool storeInUserDefaultsWithServiceProviderName_prefix(const std::string& provider, const std::string& prefix) const;
    static std::optional<OCToken> initWithUserDefaultsUsingServiceProviderName_prefix(
        const std::string& provider, const std::string& prefix);

    std::optional<std::string> key;
    std::optional<std::string> secret;
    std::optional<std::string> sessionHandle;
};
