/*
 * Implements the session's linking and credential keeping. Construction builds the consumer
 * credentials that every user store copies, then restores linked users from the user defaults and
 * the keychain, moving any tokens found in the clear into the keychain. linkUserId builds a
 * connect URL carrying the application key, a short hash of the secret and a random state, records
 * the waiting link in m_pendingLink and sends the browser through a loopback redirect.
 * handleOpenURL checks a return against that waiting link before storing its tokens through
 * updateAccessToken, which saves. saveCredentials writes tokens to the keychain and user ids to
 * the defaults, and deletes keychain items of users no longer held in m_credentialStores.
 */
#include "cloudstore/CSSession.h"

#include "cloudstore/CSCategories.h"
#include "cloudstore/CSLog.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/security/Digest.h"
#include "platform/security/Keychain.h"
#include "platform/services/URLOpener.h"

#include "utilities/LoopbackRedirect.h"

#include <cstdint>

using namespace platform;

namespace {

constexpr const char* kSignatureMethod = "PLAINTEXT";
// The keychain items of the session: one internet password per linked user, filed under
// this server and the application key as security domain, the user id as account.
constexpr const char* kKeychainServer = "cloudstore";
// Set only on newly added items. It is not part of keychainMatch, so it plays no part in finding
// them.
constexpr const char* kKeychainLabel = "Tellora CloudStore";

// A function-local static, created empty on first call. setSharedSession replaces it, and
// sharedSession hands out one more owner, or null until a session is set.
std::shared_ptr<CSSession>& sharedSlot()
{
    static std::shared_ptr<CSSession> session;
    return session;
}

// A missing key and a non-string value both give an empty string, which callers treat as absent.
std::string stringEntry(const Dictionary& dictionary, const char* key)
{
    auto found = dictionary.find(key);
    return found != dictionary.end() && found->second.isString() ? found->second.asString() : std::string();
}

// Server and security domain scope items to this application key. Passing no user id leaves the
// account unset, which saveCredentials and unlinkAll use to query across all users.
KeychainAttributes keychainMatch(const std::string& appKey, const std::optional<std::string>& userId)
{
    KeychainAttributes match;
    match.server = kKeychainServer;
    match.securityDomain = appKey;
    match.account = userId;
    return match;
}

// A 1024-character value passes; an empty one or one of 1025 characters is refused.
bool acceptableToken(const std::string& value)
{
    return !value.empty() && value.size() <= CSSession::kMaxTokenLength;
}

}

std::shared_ptr<CSSession> CSSession::initWithAppKey_appSecret_root(std::string appKey, std::string appSecret, std::string root)
{
    auto session = std::make_shared<CSSession>();
    session->m_appKey = std::move(appKey);
    session->m_appSecret = std::move(appSecret);
    // Filled before loadSavedCredentials, because every user store created there copies these base
    // credentials.
    session->m_baseCredentials = {
        { kGOAuthCredentialConsumerKey, session->m_appKey },
        { kGOAuthCredentialConsumerSecret, session->m_appSecret },
        { kGOAuthSignatureMethod, kSignatureMethod },
    };
    session->loadSavedCredentials();
    session->loadPendingLink();
    // Loading does not read the root, so it can be assigned last.
    session->m_root = std::move(root);
    return session;
}

void CSSession::setSharedSession(std::shared_ptr<CSSession> session)
{
    sharedSlot() = std::move(session);
}

std::shared_ptr<CSSession> CSSession::sharedSession()
{
    return sharedSlot();
}

void CSSession::loadSavedCredentials()
{
    auto& defaults = UserDefaults::standard();
    bool foundInTheClear = false;

    // The legacy one-account form counts only when it was written for this same application key.
    if (auto legacy = defaults.dictionary(kCSCloudStoreSavedCredentialsLegacy);
        legacy && stringEntry(*legacy, kGOAuthCredentialConsumerKey) == m_appKey) {
        std::string token = stringEntry(*legacy, kGOAuthCredentialAccessToken);
        std::string secret = stringEntry(*legacy, kGOAuthCredentialAccessTokenSecret);
        if (!token.empty() && !secret.empty()) {
            // This is loaded before the current save, so that any real user restored below erases
            // this legacy entry in setAccessToken_accessTokenSecret_forUserId.
            setAccessToken_accessTokenSecret_forUserId(token, secret, kCSLegacyUserId);
            foundInTheClear = true;
        }
    }

    if (auto saved = savedCredentials()) {
        bool ours = stringEntry(*saved, kGOAuthCredentialConsumerKey) == m_appKey;
        // Older saves also kept the application's secret; the next save leaves it out.
        if (ours && saved->count(kGOAuthCredentialConsumerSecret))
            foundInTheClear = true;
        if (!ours) {
            // A save made under another application key is dropped from the defaults. Its keychain
            // items are filed under that other key and are not touched here.
            clearSavedCredentials();
        } else if (auto users = saved->find(kCSCloudStoreUserCredentials); users != saved->end() && users->second.isArray()) {
            for (const auto& entry : users->second.asArray()) {
                // Malformed entries, and entries without a user id, are skipped rather than
                // failing the whole load.
                if (!entry.isDictionary())
                    continue;
                const Dictionary& user = entry.asDictionary();
                std::string userId = stringEntry(user, kCSCloudStoreUserId);
                if (userId.empty())
                    continue;
                std::string token = stringEntry(user, kGOAuthCredentialAccessToken);
                std::string secret = stringEntry(user, kGOAuthCredentialAccessTokenSecret);
                if (!token.empty() && !secret.empty()) {
                    // An older save kept the tokens in the clear; they move to the keychain below.
                    foundInTheClear = true;
                } else if (auto kept = tokensFromKeychain(userId)) {
                    std::tie(token, secret) = *kept;
                } else {
                    // The user is not put in m_credentialStores, so the next save leaves it out of
                    // the saved list.
                    CloudStoreSdkLogWarning("CloudStoreSDK: the keychain holds no credentials for a saved account; it is no longer linked");
                    continue;
                }
                setAccessToken_accessTokenSecret_forUserId(token, secret, userId);
            }
        }
    }

    if (foundInTheClear)
        saveCredentials();
}

std::vector<std::string> CSSession::userIds() const
{
    std::vector<std::string> ids;
    ids.reserve(m_credentialStores.size());
    // std::map iteration is what makes these ids come out sorted.
    for (const auto& [userId, store] : m_credentialStores)
        ids.push_back(userId);
    return ids;
}

std::shared_ptr<GOAuthCredentialConcreteStore> CSSession::credentialStoreForUserId(const std::optional<std::string>& userId) const
{
    if (!userId)
        return std::make_shared<GOAuthCredentialConcreteStore>(m_baseCredentials);
    auto found = m_credentialStores.find(*userId);
    return found == m_credentialStores.end() ? nullptr : found->second;
}

void CSSession::setAccessToken_accessTokenSecret_forUserId(const std::string& token, const std::string& secret, const std::string& userId)
{
    // operator[] inserts a null pointer for an unknown id, which is how a first link for that id
    // is detected.
    auto& store = m_credentialStores[userId];
    if (!store) {
        store = std::make_shared<GOAuthCredentialConcreteStore>(m_baseCredentials);
        // A real account replaces the legacy one that had no user id.
        if (userId != kCSLegacyUserId)
            m_credentialStores.erase(kCSLegacyUserId);
    }
    store->setAccessToken(token);
    store->setAccessTokenSecret(secret);
}

void CSSession::updateAccessToken_accessTokenSecret_forUserId(
    const std::string& token, const std::string& secret, const std::string& userId)
{
    setAccessToken_accessTokenSecret_forUserId(token, secret, userId);
    // Unlike the plain setter, this persists at once.
    saveCredentials();
}

void CSSession::saveCredentials()
{
    // The defaults keep no secret: the consumer key and method identify the application,
    // the user ids which keychain items belong to it.
    Dictionary saved {
        { kGOAuthCredentialConsumerKey, m_appKey },
        { kGOAuthSignatureMethod, kSignatureMethod },
    };
    Array users;
    for (const auto& [userId, store] : m_credentialStores) {
        // A user whose keychain write fails stays in memory but is left out of the saved list, so
        // the next launch does not restore it.
        if (!keepTokensInKeychain(userId, *store)) {
            CloudStoreSdkLogError(
                "CloudStoreSDK: unable to keep a linked account's credentials in the keychain; it stays linked until the application ends");
            continue;
        }
        users.push_back(Dictionary { { kCSCloudStoreUserId, userId } });
    }
    // Items of users no longer linked go.
    KeychainQuery all { KeychainItemClass::InternetPassword, keychainMatch(m_appKey, std::nullopt), KeychainQuery::Limit::All, false };
    for (const auto& item : Keychain::find(all).items) {
        std::string account = item.attributes.account.value_or(std::string());
        // A user whose write just failed is still in m_credentialStores, so any older item of
        // theirs is kept.
        if (!m_credentialStores.count(account))
            removeKeychainItems(account);
    }
    saved.insert_or_assign(kCSCloudStoreUserCredentials, std::move(users));
    auto& defaults = UserDefaults::standard();
    defaults.set(kCSCloudStoreSavedCredentials, std::move(saved));
    // The legacy key is removed only after the new form has been set, so the defaults always hold
    // one of the two forms.
    defaults.remove(kCSCloudStoreSavedCredentialsLegacy);
    defaults.synchronize();
}

std::optional<Dictionary> CSSession::savedCredentials() const
{
    return UserDefaults::standard().dictionary(kCSCloudStoreSavedCredentials);
}

void CSSession::clearSavedCredentials()
{
    auto& defaults = UserDefaults::standard();
    defaults.remove(kCSCloudStoreSavedCredentials);
    defaults.synchronize();
}

bool CSSession::keepTokensInKeychain(const std::string& userId, const GOAuthCredentialConcreteStore& store)
{
    // Both tokens are stored as one query-string-encoded secret, which tokensFromKeychain parses
    // back. A token that is missing is written as empty.
    std::string pair = GOURLRequestParameter::parameterStringForParameters({
        { "oauth_token", store.accessToken().value_or(std::string()) },
        { "oauth_token_secret", store.accessTokenSecret().value_or(std::string()) },
    });
    Data secret(pair.begin(), pair.end());
    // The query asks for the item's data so that an unchanged secret is not rewritten.
    KeychainQuery query { KeychainItemClass::InternetPassword, keychainMatch(m_appKey, userId), KeychainQuery::Limit::One, true };
    auto found = Keychain::find(query);
    if (found.status == errSecSuccess)
        return found.items.front().data == secret || Keychain::update(query, {}, secret) == errSecSuccess;

    // No item exists yet. The new one carries the same match attributes, so later finds reach it.
    KeychainItem item;
    item.itemClass = KeychainItemClass::InternetPassword;
    item.attributes = keychainMatch(m_appKey, userId);
    item.attributes.label = kKeychainLabel;
    item.attributes.type = fourCharCode("oaut");
    item.data = std::move(secret);
    return Keychain::add(item) == errSecSuccess;
}

std::optional<std::pair<std::string, std::string>> CSSession::tokensFromKeychain(const std::string& userId) const
{
    KeychainQuery query { KeychainItemClass::InternetPassword, keychainMatch(m_appKey, userId), KeychainQuery::Limit::One, true };
    auto found = Keychain::find(query);
    // A failed lookup, no item, or an item without data all give nothing, and loadSavedCredentials
    // then drops that user.
    if (found.status != errSecSuccess || found.items.empty() || !found.items.front().data)
        return std::nullopt;
    const Data& data = *found.items.front().data;
    auto pairs = GOURLRequestParameter::parameterDictionaryFromString(std::string(data.begin(), data.end()));
    // operator[] yields empty strings for missing keys, and the check below catches them.
    std::string token = pairs["oauth_token"];
    std::string secret = pairs["oauth_token_secret"];
    if (token.empty() || secret.empty())
        return std::nullopt;
    return std::make_pair(token, secret);
}

void CSSession::removeKeychainItems(const std::optional<std::string>& userId)
{
    KeychainQuery query { KeychainItemClass::InternetPassword, keychainMatch(m_appKey, userId), KeychainQuery::Limit::All, false };
    (void)Keychain::remove(query);
}

void CSSession::unlinkUserId(const std::string& userId)
{
    m_credentialStores.erase(userId);
    // Saving after the erase also deletes this user's keychain item, because the user is no longer
    // among the stores.
    saveCredentials();
}

void CSSession::unlinkAll()
{
    m_credentialStores.clear();
    clearSavedCredentials();
    // With no user id the match spans every account, so all of this key's items go.
    removeKeychainItems(std::nullopt);
}

bool CSSession::appConformsToScheme() const
{
    std::string scheme = appScheme();
    // The desktop entry registers the scheme of the key the settings name, whatever key
    // the bundle's list was written with.
    if (m_appKey == Settings::string(kCSAppKeySetting))
        return true;
    const Value& types = Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes");
    if (!types.isArray())
        return false;
    for (const auto& type : types.asArray()) {
        const Value& schemes = type["CFBundleURLSchemes"];
        if (!schemes.isArray())
            continue;
        for (const auto& entry : schemes.asArray()) {
            // Only an exact, case-sensitive match with "cs-<key>" counts.
            if (entry.isString() && entry.asString() == scheme)
                return true;
        }
    }
    return false;
}

void CSSession::loadPendingLink()
{
    // A link waits in this process alone: one an earlier run left behind could be
    // completed by anyone who opens the return scheme.
    if (UserDefaults::standard().dictionary(kCSCloudStorePendingLink)) {
        UserDefaults::standard().remove(kCSCloudStorePendingLink);
        UserDefaults::standard().synchronize();
    }
}

void CSSession::savePendingLink()
{
    // The waiting link is kept in memory only (see loadPendingLink); this clears what an
    // earlier version kept.
    if (UserDefaults::standard().dictionary(kCSCloudStorePendingLink)) {
        UserDefaults::standard().remove(kCSCloudStorePendingLink);
        UserDefaults::standard().synchronize();
    }
}

std::optional<std::string> CSSession::linkUserId(const std::optional<std::string>& userId, AfterLink after)
{
    // Failures are returned as text for the person. Nothing has been opened yet and no link is
    // waiting.
    if (!appConformsToScheme()) {
        CloudStoreSdkLogError("CloudStoreSDK: unable to link; app isn't registered for correct URL scheme (%@)", appScheme());
        return format("CloudStore cannot be linked: this application does not take the service's answer on %@ (set %@).", appScheme(),
            kCSAppKeySetting);
    }
    // Names under the reserved "example" domain are placeholders: no connect page is there.
    std::string host = Settings::string(kCSWebHostSetting);
    std::string lowerHost = text::toLowerASCII(host);
    // The check is case-insensitive: "Web.EXAMPLE" lowers to "web.example" and is refused, while
    // "myexample.com" passes.
    if (host.empty() || lowerHost == "example" || text::hasSuffix(lowerHost, ".example"))
        return format("CloudStore cannot be linked: the setting %@ does not name the service's connect page.", kCSWebHostSetting);

    std::string userSuffix;
    // The legacy id is never sent, and such a link is recorded below without a user, so it accepts
    // any account.
    if (userId && *userId != kCSLegacyUserId)
        userSuffix = "&u=" + escapeComponent(*userId);

    Data hash = sha1(m_appSecret);
    // Takes the last four bytes of the 20-byte digest, big-endian: bytes 1a 2b 3c 4d give
    // 0x1a2b3c4d, written as "1a2b3c4d".
    std::uint32_t shortHash
        = (std::uint32_t(hash[16]) << 24) | (std::uint32_t(hash[17]) << 16) | (std::uint32_t(hash[18]) << 8) | std::uint32_t(hash[19]);
    std::string key = escapeComponent(m_appKey);
    std::string hashText = format("%x", shortHash);

    auto nonce = secureRandomBytes(16);
    if (!nonce.ok())
        return std::string("CloudStore cannot be linked: no random state for the link could be made.");
    std::string state;
    // Each byte becomes two lowercase hex digits, high nibble first: 0xa7 gives "a7". Sixteen
    // bytes give a 32-character state.
    for (std::uint8_t byte : nonce.value()) {
        state += "0123456789abcdef"[byte >> 4];
        state += "0123456789abcdef"[byte & 15];
    }
    userSuffix += "&state=" + state;

    // The service's own application, when the desktop hands its scheme to one; the opener
    // refuses every scheme but http and https, so this is the connect page in practice.
    std::string appURL = format("%@://%@/connect", "csapi-1", kCSProtocolVersion);
    const std::string target = URLOpener::canOpenURL(appURL)
        ? format("%@?k=%@&s=%@%@", appURL, key, hashText, userSuffix)
        : format("%@://%@/%@/connect?k=%@&s=%@%@", "https", host, kCSProtocolVersion, key, hashText, userSuffix);
    // The target, and with it the state, stays inside this process; the browser is given only the
    // loopback address.
    auto redirect = LoopbackRedirect::start(target);
    if (!redirect.ok()) {
        CloudStoreSdkLogError("CloudStoreSDK: unable to open the connect page");
        return std::string("CloudStore cannot be linked: no loopback address could be opened for the browser.");
    }
    std::shared_ptr<LoopbackRedirect> way = std::move(redirect).value();
    // Recorded before the browser opens, so a fast return finds it. The record holds the redirect
    // open and replaces any earlier waiting link, whose state then no longer matches.
    m_pendingLink = PendingLink { userId && *userId != kCSLegacyUserId ? userId : std::nullopt, state, Clock::current().now(), after, way };
    savePendingLink();
    if (!URLOpener::openURL(way->address())) {
        CloudStoreSdkLogError("CloudStoreSDK: unable to open the connect page");
        return std::string("CloudStore cannot be linked: the browser could not be opened on the service's connect page.");
    }
    return std::nullopt;
}

bool CSSession::handleOpenURL(const std::string& url)
{
    // Cleared first, so that takeCompletedLink reports only on the most recent URL.
    m_completedLink.reset();
    std::string prefix = format("%@://%@/", appScheme(), kCSProtocolVersion);
    // An empty key returns false, leaving the URL to other handlers.
    if (m_appKey.empty() || !text::hasPrefix(url, prefix))
        return false;

    auto parsed = net::URL::parse(url);
    std::string command;
    if (parsed) {
        auto components = text::components(parsed->path(), "/");
        // "/connect" splits into "", "connect": the command follows the root.
        if (components.size() >= 2)
            command = components[1];
    }

    if (command == "connect") {
        if (!m_pendingLink) {
            CloudStoreSdkLogWarning("CloudStoreSDK: ignoring a link return that no link of this application started");
            return true;
        }
        // With startedAt 1000, a return at 1600 is accepted, while one at 1601 (601 > 600) is
        // refused and ends the link.
        if (Clock::current().now() - m_pendingLink->startedAt > kPendingLinkLifetime) {
            CloudStoreSdkLogWarning("CloudStoreSDK: ignoring a link return that came after its link expired");
            m_pendingLink.reset();
            return true;
        }
        // parsed is non-null here, because a non-empty command comes only from a parsed URL.
        auto params = parseURLParams(parsed->query().value_or(std::string()));
        // A return missing its state compares "" against the 32-character nonce and is ignored;
        // the link keeps waiting.
        if (params["state"] != m_pendingLink->state) {
            CloudStoreSdkLogWarning("CloudStoreSDK: ignoring a link return without the state of the link this application started");
            return true;
        }
        std::string token = params["oauth_token"];
        std::string secret = params["oauth_token_secret"];
        std::string userId = params["uid"];
        if (!acceptableToken(token) || !acceptableToken(secret) || !acceptableToken(userId)) {
            CloudStoreSdkLogWarning("CloudStoreSDK: ignoring a link return without a complete account");
            return true;
        }
        // A link started for a user accepts that user only; a link started without one accepts any
        // uid.
        if (m_pendingLink->userId && *m_pendingLink->userId != userId) {
            CloudStoreSdkLogWarning("CloudStoreSDK: ignoring a link return for another account than the one asked for");
            return true;
        }
        // Copied before reset, since reset destroys the record and releases its redirect.
        const AfterLink after = m_pendingLink->after;
        m_pendingLink.reset();
        savePendingLink();
        // Persists at once, so the new user survives a restart.
        updateAccessToken_accessTokenSecret_forUserId(token, secret, userId);
        m_completedLink = after;
    } else if (command == "cancelled") {
        // Only the service, which was given the link's state, ends the waiting link.
        auto params = parseURLParams(parsed->query().value_or(std::string()));
        // Without a waiting link, or with the wrong state, the cancel changes nothing.
        if (!m_pendingLink || params["state"] != m_pendingLink->state) {
            CloudStoreSdkLogWarning("CloudStoreSDK: ignoring a cancel without the state of the link this application started");
            return true;
        }
        m_pendingLink.reset();
        savePendingLink();
        CloudStoreSdkLogInfo("CloudStoreSDK: user canceled CloudStore link");
    }
    // Unknown commands are also claimed, so no other handler receives them.
    return true;
}

std::map<std::string, std::string> CSSession::parseURLParams(const std::string& query)
{
    return dictionaryWithQueryString(query);
}
