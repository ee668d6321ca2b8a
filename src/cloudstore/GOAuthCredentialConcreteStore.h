#pragma once

// GOAuthCredentialConcreteStore: one OAuth consumer's credentials (key, secret, signature
// method) with one user's tokens, and what signing needs from them: the protocol
// parameters and the signing key.
//
// The cloud store session keeps one store per linked user; those stores have no base or
// authentication URL, so nothing here reads or writes the keychain for them (the session
// keeps its tokens in the keychain itself).

#include "cloudstore/GOURLRequestParameter.h"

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

    explicit GOAuthCredentialConcreteStore(Credentials credentials)
        : m_store(std::move(credentials))
    {
    }

    std::optional<std::string> credentialNamed(const std::string& name) const;
    // Sets or (with nothing) removes one credential.
    void setCredential_withName(std::optional<std::string> value, const std::string& name);
    void removeCredentialNamed(const std::string& name) { setCredential_withName(std::nullopt, name); }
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

    void setRequestToken(std::optional<std::string> v) { setCredential_withName(std::move(v), kGOAuthCredentialRequestToken); }
    void setRequestTokenSecret(std::optional<std::string> v) { setCredential_withName(std::move(v), kGOAuthCredentialRequestTokenSecret); }
    void setAccessToken(std::optional<std::string> v) { setCredential_withName(std::move(v), kGOAuthCredentialAccessToken); }
    void setAccessTokenSecret(std::optional<std::string> v) { setCredential_withName(std::move(v), kGOAuthCredentialAccessTokenSecret); }
    void setSessionHandle(std::optional<std::string> v) { setCredential_withName(std::move(v), kGOAuthCredentialSessionHandle); }
    void setSignatureMethod(std::optional<std::string> v) { setCredential_withName(std::move(v), kGOAuthSignatureMethod); }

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
    Credentials m_store;
};
