#include "cloudstore/GOAuthCredentialConcreteStore.h"

#include "utilities/OAuthSigning.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/UUID.h"

#include <cmath>

std::optional<std::string> GOAuthCredentialConcreteStore::credentialNamed(const std::string& name) const
{
    auto found = m_store.find(name);
    if (found == m_store.end())
        return std::nullopt;
    return found->second;
}

void GOAuthCredentialConcreteStore::setCredential_withName(std::optional<std::string> value, const std::string& name)
{
    if (value)
        m_store.insert_or_assign(name, std::move(*value));
    else
        m_store.erase(name);
}

void GOAuthCredentialConcreteStore::discardOAuthCredentials()
{
    setRequestToken(std::nullopt);
    setRequestTokenSecret(std::nullopt);
    setAccessToken(std::nullopt);
    setAccessTokenSecret(std::nullopt);
    setSessionHandle(std::nullopt);
}

std::string GOAuthCredentialConcreteStore::tokenSecret() const
{
    if (accessToken())
        return accessTokenSecret().value_or(std::string());
    if (requestToken())
        return requestTokenSecret().value_or(std::string());
    return {};
}

std::string GOAuthCredentialConcreteStore::signingKey() const
{
    return oauthSigningKey(consumerSecret().value_or(std::string()), tokenSecret());
}

std::string GOAuthCredentialConcreteStore::timestamp()
{
    return std::to_string(static_cast<long long>(std::floor(platform::currentDate().secondsSince1970)));
}

GOURLRequestParameter GOAuthCredentialConcreteStore::oauthConsumerKeyParameter() const
{
    return { "oauth_consumer_key", consumerKey() };
}

std::optional<GOURLRequestParameter> GOAuthCredentialConcreteStore::oauthTokenParameter() const
{
    if (auto token = accessToken())
        return GOURLRequestParameter("oauth_token", *token);
    if (auto token = requestToken())
        return GOURLRequestParameter("oauth_token", *token);
    return std::nullopt;
}

GOURLRequestParameter GOAuthCredentialConcreteStore::oauthSignatureMethodParameter() const
{
    return { "oauth_signature_method", signatureMethod() };
}

GOURLRequestParameter GOAuthCredentialConcreteStore::oauthTimestampParameter() const
{
    return { "oauth_timestamp", timestamp() };
}

GOURLRequestParameter GOAuthCredentialConcreteStore::oauthNonceParameter() const
{
    return { "oauth_nonce", platform::makeUUIDString() };
}

GOURLRequestParameter GOAuthCredentialConcreteStore::oauthVersionParameter() const
{
    return { "oauth_version", credentialNamed(kGOAuthVersionParameter).value_or("1.0") };
}

std::vector<GOURLRequestParameter> GOAuthCredentialConcreteStore::oauthParameters() const
{
    std::vector<GOURLRequestParameter> parameters;
    parameters.push_back(oauthConsumerKeyParameter());
    if (auto token = oauthTokenParameter())
        parameters.push_back(*token);
    parameters.push_back(oauthSignatureMethodParameter());
    parameters.push_back(oauthTimestampParameter());
    parameters.push_back(oauthNonceParameter());
    parameters.push_back(oauthVersionParameter());
    return parameters;
}
