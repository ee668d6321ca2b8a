#pragma once

// GOAuthCredentialConcreteStore: one OAuth consumer's credentials (key, secret, signature
// method) with one user's tokens, and what signing needs from them: the protocol
// parameters and the signing key.
//
// A store made for a base URL and an authentication URL also keeps credentials in the
// keychain, as internet passwords of type 'oaut' whose security domain is the base URL's
// host, whose server is the authentication URL's host and whose account is the
// credential's name: setCredential_withName writes one there, removeCredentialNamed and
// clearing a token, its secret or the session handle remove it; setting a token keeps it
// in memory only. The cloud store session's stores have no URLs, so nothing of theirs
// ever reaches the keychain (and clearing their tokens touches no keychain item).

#include "cloudstore/GOURLRequestParameter.h"
#include "platform/foundation/Result.h"
#include "platform/net/URL.h"
#include "platform/security/Keychain.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kGOAuthCredentialConsumerKey = "kGOAuthCredentialConsumerKey";
inline constexpr const char* kGOAuthCredentialConsumerSecret = "kGOAuthCredentialConsumerSecret";
inline constexpr const char* kGOAuthCredentialUsername = "kGOAuthCredentialUsername";
inline constexpr const char* kGOAuthCredentialPassword = "kGOAuthCredentialPassword";
inline constexpr const char* kGOAuthCredentialRequestToken = "kGOAuthCredentialRequestToken";
inline constexpr const char* kGOAuthCredentialRequestTokenSecret = "kGOAuthCredentialRequestTokenSecret";
inline constexpr const char* kGOAuthCredentialAccessToken = "kGOAuthCredentialAccessToken";
inline constexpr const char* kGOAuthCredentialAccessTokenSecret = "kGOAuthCredentialAccessTokenSecret";
inline constexpr const char* kGOAuthCredentialSessionHandle = "kGOAuthCredentialSessionHandle";
inline constexpr const char* kGOAuthSignatureMethod = "kGOAuthSignatureMethod";
inline constexpr const char* kGOAuthVersionParameter = "versionParameter";

class GOAuthCredentialConcreteStore {
public:
    using Credentials = std::map<std::string, std::string>;

    // initWithCredentials: no URLs, no keychain.
    explicit GOAuthCredentialConcreteStore(Credentials credentials) : m_store(std::move(credentials)) { }
    // initWithCredentials_forBaseURL (the base URL is also the authentication URL) and
    // initWithCredentials_forBaseURL_withAuthenticationURL.
    GOAuthCredentialConcreteStore(
        Credentials credentials, platform::net::URL baseURL, std::optional<platform::net::URL> authenticationURL = std::nullopt)
        : m_store(std::move(credentials)),
          m_baseURL(baseURL),
          m_authenticationURL(authenticationURL ? std::move(authenticationURL) : std::move(baseURL))
    {
    }

    const std::optional<platform::net::URL>& baseURL() const { return m_baseURL; }
    const std::optional<platform::net::URL>& authenticationURL() const { return m_authenticationURL; }

    std::optional<std::string> credentialNamed(const std::string& name) const;
    // Sets one credential (in memory and in the keychain); nothing removes it.
    void setCredential_withName(std::optional<std::string> value, const std::string& name);
    void removeCredentialNamed(const std::string& name);

    // The keychain items of this store; errors carry the keychain's status as code. A
    // store without URLs has no items: finding gives nothing, writing and removing do
    // nothing.
    platform::Result<void> addToKeychainUsingName_andValue(const std::string& name, const std::string& value);
    std::optional<std::string> findValueFromKeychainUsingName(const std::string& name) const;
    std::optional<std::string> findValueFromKeychainUsingName_returningItem(const std::string& name, platform::KeychainItem* item) const;
    platform::Result<void> removeValueFromKeychainUsingName(const std::string& name);
    // Forgets the request token, its secret, the access token, its secret and the session
    // handle, in that order.
    void discardOAuthCredentials();

    std::optional<std::string> consumerKey() const { return credentialNamed(kGOAuthCredentialConsumerKey); }
    std::optional<std::string> consumerSecret() const { return credentialNamed(kGOAuthCredentialConsumerSecret); }
    std::optional<std::string> username() const { return credentialNamed(kGOAuthCredentialUsername); }
    std::optional<std::string> password() const { return credentialNamed(kGOAuthCredentialPassword); }
    std::optional<std::string> requestToken() const { return credentialNamed(kGOAuthCredentialRequestToken); }
    std::optional<std::string> requestTokenSecret() const { return credentialNamed(kGOAuthCredentialRequestTokenSecret); }
    std::optional<std::string> accessToken() const { return credentialNamed(kGOAuthCredentialAccessToken); }
    std::optional<std::string> accessTokenSecret() const { return credentialNamed(kGOAuthCredentialAccessTokenSecret); }
    std::optional<std::string> sessionHandle() const { return credentialNamed(kGOAuthCredentialSessionHandle); }
    std::optional<std::string> signatureMethod() const { return credentialNamed(kGOAuthSignatureMethod); }

    // A value is kept in memory only; nothing removes the credential here and from the
    // keychain.
    void setRequestToken(std::optional<std::string> v) { setToken(std::move(v), kGOAuthCredentialRequestToken); }
    void setRequestTokenSecret(std::optional<std::string> v) { setToken(std::move(v), kGOAuthCredentialRequestTokenSecret); }
    void setAccessToken(std::optional<std::string> v) { setToken(std::move(v), kGOAuthCredentialAccessToken); }
    void setAccessTokenSecret(std::optional<std::string> v) { setToken(std::move(v), kGOAuthCredentialAccessTokenSecret); }
    void setSessionHandle(std::optional<std::string> v) { setToken(std::move(v), kGOAuthCredentialSessionHandle); }
    void setSignatureMethod(std::optional<std::string> v) { setToken(std::move(v), kGOAuthSignatureMethod); }

    // The access token's secret when an access token is held, else the request token's
    // secret when a request token is held, else the empty text.
    std::string tokenSecret() const;
    // escape(consumer secret) "&" escape(token secret).
    std::string signingKey() const;
    // Whole seconds since 1970, in decimal.
    static std::string timestamp();

    GOURLRequestParameter oauthConsumerKeyParameter() const;
    std::optional<GOURLRequestParameter> oauthTokenParameter() const;
    GOURLRequestParameter oauthSignatureMethodParameter() const;
    GOURLRequestParameter oauthTimestampParameter() const;
    GOURLRequestParameter oauthNonceParameter() const;
    GOURLRequestParameter oauthVersionParameter() const;
    // consumer key, token (when one is held), signature method, timestamp, nonce, version.
    std::vector<GOURLRequestParameter> oauthParameters() const;

    const Credentials& store() const { return m_store; }

private:
    void setToken(std::optional<std::string> value, const std::string& name);
    std::optional<platform::KeychainQuery> keychainQuery(const std::string& name) const;

    Credentials m_store;
    std::optional<platform::net::URL> m_baseURL;
    std::optional<platform::net::URL> m_authenticationURL;
};
