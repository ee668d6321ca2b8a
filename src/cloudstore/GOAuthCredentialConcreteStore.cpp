/*
 * Keeps one consumer's credentials and tokens in a name-to-value map and builds the OAuth protocol
 * parameters and signing key from them. Credentials set or removed by name are mirrored into the
 * keychain through keychainQuery, which yields nothing unless both URLs have a host, so stores
 * without URLs never make keychain calls. Token setters change only the map when given a value,
 * but clearing one goes through removeCredentialNamed and so also deletes the keychain item.
 * Keychain failures on write or removal are logged, never returned, and the map keeps its change.
 */
#include "cloudstore/GOAuthCredentialConcreteStore.h"

#include "utilities/OAuthSigning.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"

#include <cmath>

// Reads the in-memory map only; a credential held only in the keychain is not found here.
std::optional<std::string> GOAuthCredentialConcreteStore::credentialNamed(const std::string& name) const
{
    auto found = m_store.find(name);
    if (found == m_store.end())
        return std::nullopt;
    return found->second;
}

void GOAuthCredentialConcreteStore::setCredential_withName(std::optional<std::string> value, const std::string& name)
{
    // An empty value removes the credential from memory and keychain instead of storing it.
    if (!value) {
        removeCredentialNamed(name);
        return;
    }
    // The map is updated before the keychain, so a keychain refusal still leaves the value usable
    // in memory for this store's lifetime.
    m_store.insert_or_assign(name, *value);
    if (auto added = addToKeychainUsingName_andValue(name, *value); !added.ok())
        platform::log(
            platform::format("GOAuthCredentialConcreteStore: the keychain refused the credential %@ (%d)", name, added.error().code()));
}

void GOAuthCredentialConcreteStore::removeCredentialNamed(const std::string& name)
{
    // Erasing an absent name is harmless; the keychain removal still runs and treats a missing
    // item as success.
    m_store.erase(name);
    if (auto removed = removeValueFromKeychainUsingName(name); !removed.ok())
        platform::log(
            platform::format("GOAuthCredentialConcreteStore: the keychain kept the credential %@ (%d)", name, removed.error().code()));
}

void GOAuthCredentialConcreteStore::setToken(std::optional<std::string> value, const std::string& name)
{
    // A value only updates the map; clearing goes through removeCredentialNamed, so it also
    // deletes any keychain item of that name.
    if (value)
        m_store.insert_or_assign(name, std::move(*value));
    else
        removeCredentialNamed(name);
}

// ---- Keychain ----

std::optional<platform::KeychainQuery> GOAuthCredentialConcreteStore::keychainQuery(const std::string& name) const
{
    // Both URLs must be present with a non-empty host; otherwise no query exists and every
    // keychain operation of this store becomes a no-op.
    if (!m_baseURL || !m_authenticationURL || m_baseURL->host().empty() || m_authenticationURL->host().empty())
        return std::nullopt;
    platform::KeychainQuery query;
    query.itemClass = platform::KeychainItemClass::InternetPassword;
    query.match.securityDomain = m_baseURL->host();
    query.match.server = m_authenticationURL->host();
    query.match.account = name;
    return query;
}

platform::Result<void> GOAuthCredentialConcreteStore::addToKeychainUsingName_andValue(const std::string& name, const std::string& value)
{
    auto query = keychainQuery(name);
    if (!query)
        return platform::Ok {};
    platform::KeychainAttributes attributes = query->match;
    attributes.authenticationType = "default";
    attributes.type = platform::fourCharCode("oaut");
    platform::Data secret(value.begin(), value.end());
    platform::OSStatus status;
    // The find status decides between updating in place and adding, so an item that appears
    // between the find and the add yields errSecDuplicateItem.
    if (platform::Keychain::find(*query).status == platform::errSecSuccess)
        status = platform::Keychain::update(*query, attributes, secret);
    else
        status = platform::Keychain::add({ platform::KeychainItemClass::InternetPassword, attributes, secret });
    if (status == platform::errSecDuplicateItem)
        return platform::Error::withDescription(platform::format("Item already exists for %@", name), status);
    if (status == platform::errSecNotAvailable)
        return platform::Error::withDescription("Keychain Access Not Currently Available", status);
    if (status != platform::errSecSuccess)
        return platform::Error::withDescription("The keychain refused the item", status);
    return platform::Ok {};
}

std::optional<std::string> GOAuthCredentialConcreteStore::findValueFromKeychainUsingName(const std::string& name) const
{
    return findValueFromKeychainUsingName_returningItem(name, nullptr);
}

std::optional<std::string> GOAuthCredentialConcreteStore::findValueFromKeychainUsingName_returningItem(
    const std::string& name, platform::KeychainItem* item) const
{
    auto query = keychainQuery(name);
    if (!query)
        return std::nullopt;
    // Asks for the item's data; only the first match is used, and a match without data counts as
    // not found.
    query->returnData = true;
    auto found = platform::Keychain::find(*query);
    if (found.status != platform::errSecSuccess || found.items.empty() || !found.items.front().data)
        return std::nullopt;
    if (item)
        *item = found.items.front();
    const auto& data = *found.items.front().data;
    return std::string(data.begin(), data.end());
}

platform::Result<void> GOAuthCredentialConcreteStore::removeValueFromKeychainUsingName(const std::string& name)
{
    auto query = keychainQuery(name);
    if (!query)
        return platform::Ok {};
    auto status = platform::Keychain::remove(*query);
    if (status == platform::errSecParam)
        return platform::Error::withDescription(
            platform::format("One or more parameters passed to the function were not valid from %@", name), status);
    if (status == platform::errSecAllocate)
        return platform::Error::withDescription("Failed to allocate memory", status);
    if (status == platform::errSecNotAvailable)
        return platform::Error::withDescription("Keychain Access Not Currently Available", status);
    // Any other status (no such item) is fine.
    return platform::Ok {};
}

void GOAuthCredentialConcreteStore::discardOAuthCredentials()
{
    // Each clear passes through setToken, so each also removes the matching keychain item when the
    // store has URLs.
    setRequestToken(std::nullopt);
    setRequestTokenSecret(std::nullopt);
    setAccessToken(std::nullopt);
    setAccessTokenSecret(std::nullopt);
    setSessionHandle(std::nullopt);
}

std::string GOAuthCredentialConcreteStore::tokenSecret() const
{
    // An access token wins even when its secret is missing: the result is then empty, not the
    // request token's secret.
    if (accessToken())
        return accessTokenSecret().value_or(std::string());
    if (requestToken())
        return requestTokenSecret().value_or(std::string());
    return {};
}

std::string GOAuthCredentialConcreteStore::signingKey() const
{
    // A missing consumer secret is signed as the empty text.
    return oauthSigningKey(consumerSecret().value_or(std::string()), tokenSecret());
}

std::string GOAuthCredentialConcreteStore::timestamp()
{
    // Fractions are dropped by floor, e.g. 1700000000.9 seconds gives "1700000000".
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
    // A fresh UUID on every call, so each oauthParameters list carries its own nonce.
    return { "oauth_nonce", platform::makeUUIDString() };
}

GOURLRequestParameter GOAuthCredentialConcreteStore::oauthVersionParameter() const
{
    // Defaults to "1.0" unless a credential named by kGOAuthVersionParameter overrides it.
    return { "oauth_version", credentialNamed(kGOAuthVersionParameter).value_or("1.0") };
}

std::vector<GOURLRequestParameter> GOAuthCredentialConcreteStore::oauthParameters() const
{
    std::vector<GOURLRequestParameter> parameters;
    parameters.push_back(oauthConsumerKeyParameter());
    // The access token is preferred over the request token; with neither, no oauth_token entry is
    // added.
    if (auto token = oauthTokenParameter())
        parameters.push_back(*token);
    parameters.push_back(oauthSignatureMethodParameter());
    // Timestamp and nonce are computed anew on each call, so two calls give different lists.
    parameters.push_back(oauthTimestampParameter());
    parameters.push_back(oauthNonceParameter());
    parameters.push_back(oauthVersionParameter());
    return parameters;
}
