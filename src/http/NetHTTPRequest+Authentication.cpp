// Authentication: credentials sent before a challenge, the answer to a server (401) or
// proxy (407) challenge, the two session credential stores, the keychain, asking the
// delegate and the login dialog. Credentials live in memory for the session or in the
// keychain, never in the user defaults and never in the log.
//
// Credentials the caller set on a request (or on its main request) go only to the scheme,
// host and port the request was first sent to: after a redirect elsewhere they are
// neither sent ahead nor offered to the new host's challenge.

#include "http/NetHTTPRequest.h"

#include "http/NetHTTPRequestInternal.h"
#include "platform/net/RedirectCredentials.h"
#include "platform/security/Keychain.h"

using namespace platform;
using nethttp::classState;

namespace {

// The keychain protocol attribute used for every proxy item, which keeps proxy credentials apart
// from items saved under a URL scheme.
constexpr const char* kProxyProtocol = "htpx";

// A missing realm becomes an empty security domain. Saving, finding and removing all build their
// match from this one function.
KeychainAttributes protectionSpace(const std::string& host, int port, const std::string& protocol, const std::optional<std::string>& realm)
{
    KeychainAttributes attributes;
    attributes.server = host;
    attributes.port = port;
    attributes.protocol = protocol;
    attributes.securityDomain = realm.value_or("");
    attributes.authenticationType = "default";
    return attributes;
}

NetCredentialsPtr savedCredentials(const KeychainAttributes& space)
{
    KeychainQuery query;
    query.itemClass = KeychainItemClass::InternetPassword;
    query.match = space;
    query.returnData = true;
    auto found = Keychain::find(query);
    // Any failure status or an empty result means there are no saved credentials. Otherwise only
    // the first item is used, with a missing account or password read as empty.
    if (found.status != errSecSuccess || found.items.empty())
        return nullptr;
    const auto& item = found.items.front();
    auto credentials = std::make_shared<NetCredentials>();
    credentials->username = item.attributes.account.value_or("");
    if (item.data)
        credentials->password.assign(item.data->begin(), item.data->end());
    return credentials;
}

void saveCredentials(const NetCredentials& credentials, const KeychainAttributes& space)
{
    KeychainQuery query;
    query.itemClass = KeychainItemClass::InternetPassword;
    query.match = space;
    (void)Keychain::remove(query);
    KeychainItem item;
    item.itemClass = KeychainItemClass::InternetPassword;
    item.attributes = space;
    item.attributes.account = credentials.username;
    item.data = Data(credentials.password.begin(), credentials.password.end());
    (void)Keychain::add(item);
}

void removeCredentials(const KeychainAttributes& space)
{
    KeychainQuery query;
    query.itemClass = KeychainItemClass::InternetPassword;
    query.match = space;
    // Limit::All removes every match, not only the first.
    query.limit = KeychainQuery::Limit::All;
    (void)Keychain::remove(query);
}

// "DOMAIN\user" gives the domain and the name; anything else keeps the name whole.
void splitDomain(NetCredentials& credentials)
{
    auto first = credentials.username.find('\\');
    // Exactly one backslash is required: CORP\alice gives domain CORP and user alice, while a\b\c
    // stays whole. Either way the domain ends up set, to empty when nothing is split.
    if (first != std::string::npos && credentials.username.find('\\', first + 1) == std::string::npos) {
        credentials.domain = credentials.username.substr(0, first);
        credentials.username = credentials.username.substr(first + 1);
    } else {
        credentials.domain = "";
    }
}

Error credentialsError(const char* description)
{
    return NetHTTPRequest::errorWithCode(NetInternalErrorWhileApplyingCredentialsType, description);
}

const char* applyFailureText(bool proxy)
{
    return proxy ? "Failed to apply proxy credentials to request" : "Failed to apply credentials to request";
}

// Whether an authentication stopped being valid because the server turned its
// credentials down.
bool isRejection(long authenticationError)
{
    // Only these two codes lead to trying other credentials; an unsupported scheme fails the
    // request.
    return authenticationError == NetHTTPAuthentication::kBadUsernameError
        || authenticationError == NetHTTPAuthentication::kBadPasswordError;
}

}

// ---- Session stores ----

std::vector<NetHTTPRequest::SessionCredentials> NetHTTPRequest::sessionCredentialsStore()
{
    std::lock_guard lock(classState().sessionCredentialsLock);
    // Returns a copy taken under the lock, so callers can walk it while other requests change the
    // store.
    return classState().sessionCredentials;
}

std::vector<NetHTTPRequest::SessionCredentials> NetHTTPRequest::sessionProxyCredentialsStore()
{
    std::lock_guard lock(classState().sessionCredentialsLock);
    return classState().sessionProxyCredentials;
}

void NetHTTPRequest::storeAuthenticationCredentialsInSessionStore(SessionCredentials entry)
{
    std::lock_guard lock(classState().sessionCredentialsLock);
    auto& store = classState().sessionCredentials;
    // Entries are keyed by the identity of the credentials object. Storing the same object again
    // drops its old entry and appends the new one at the end.
    std::erase_if(store, [&](const SessionCredentials& existing) { return existing.credentials == entry.credentials; });
    store.push_back(std::move(entry));
}

void NetHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(SessionCredentials entry)
{
    std::lock_guard lock(classState().sessionCredentialsLock);
    auto& store = classState().sessionProxyCredentials;
    std::erase_if(store, [&](const SessionCredentials& existing) { return existing.credentials == entry.credentials; });
    store.push_back(std::move(entry));
}

void NetHTTPRequest::removeAuthenticationCredentialsFromSessionStore(const NetCredentialsPtr& credentials)
{
    std::lock_guard lock(classState().sessionCredentialsLock);
    auto& store = classState().sessionCredentials;
    auto found
        = std::find_if(store.begin(), store.end(), [&](const SessionCredentials& entry) { return entry.credentials == credentials; });
    if (found != store.end())
        store.erase(found);
}

void NetHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(const NetCredentialsPtr& credentials)
{
    std::lock_guard lock(classState().sessionCredentialsLock);
    auto& store = classState().sessionProxyCredentials;
    auto found
        = std::find_if(store.begin(), store.end(), [&](const SessionCredentials& entry) { return entry.credentials == credentials; });
    if (found != store.end())
        store.erase(found);
}

void NetHTTPRequest::clearSession()
{
    {
        std::lock_guard lock(classState().sessionCredentialsLock);
        // Only the server store is cleared; the proxy store stays as it is. Cookies and
        // session-duration cached responses are cleared next.
        classState().sessionCredentials.clear();
    }
    setSessionCookies(std::nullopt);
    if (auto cache = defaultCache())
        cache->clearCachedResponsesForStoragePolicy(NetCacheStoragePolicy::ForSessionDuration);
}

// ---- Keychain ----

NetCredentialsPtr NetHTTPRequest::savedCredentialsForHost_port_protocol_realm(
    const std::string& host, int port, const std::string& protocol, const std::optional<std::string>& realm)
{
    return savedCredentials(protectionSpace(host, port, protocol, realm));
}

NetCredentialsPtr NetHTTPRequest::savedCredentialsForProxy_port_protocol_realm(
    const std::string& host, int port, const std::string&, const std::optional<std::string>& realm)
{
    return savedCredentials(protectionSpace(host, port, kProxyProtocol, realm));
}

void NetHTTPRequest::saveCredentials_forHost_port_protocol_realm(const NetCredentials& credentials, const std::string& host, int port,
    const std::string& protocol, const std::optional<std::string>& realm)
{
    saveCredentials(credentials, protectionSpace(host, port, protocol, realm));
}

void NetHTTPRequest::saveCredentials_forProxy_port_realm(
    const NetCredentials& credentials, const std::string& host, int port, const std::optional<std::string>& realm)
{
    saveCredentials(credentials, protectionSpace(host, port, kProxyProtocol, realm));
}

void NetHTTPRequest::removeCredentialsForHost_port_protocol_realm(
    const std::string& host, int port, const std::string& protocol, const std::optional<std::string>& realm)
{
    removeCredentials(protectionSpace(host, port, protocol, realm));
}

void NetHTTPRequest::removeCredentialsForProxy_port_realm(const std::string& host, int port, const std::optional<std::string>& realm)
{
    removeCredentials(protectionSpace(host, port, kProxyProtocol, realm));
}

void NetHTTPRequest::saveCredentialsToKeychain(const NetCredentials& credentials)
{
    if (!m_url)
        return;
    saveCredentials_forHost_port_protocol_realm(
        credentials, m_url->host(), m_url->port().value_or(0), m_url->scheme(), m_serverChallenge.realm);
}

void NetHTTPRequest::saveProxyCredentialsToKeychain(const NetCredentials& credentials)
{
    // A missing proxy host becomes the empty string, as in findProxyCredentials.
    saveCredentials_forProxy_port_realm(credentials, m_proxyHost.value_or(""), m_proxyPort, m_proxyChallenge.realm);
}

// ---- Before a challenge ----

bool NetHTTPRequest::isSameOriginAsOriginalURL() const
{
    // Without both URLs there is nothing to compare, so the request counts as same-origin.
    if (!m_originalURL || !m_url)
        return true;
    return platform::net::sameOrigin(*m_originalURL, *m_url);
}

void NetHTTPRequest::addBasicAuthenticationHeaderWithUsername_andPassword(const std::string& username, const std::string& password)
{
    std::string pair = username + ":" + password;
    addRequestHeader_value("Authorization", "Basic " + base64forData(Data(pair.begin(), pair.end())));
    // Recording Basic lets applyAuthorizationHeader and storeBasicCredentialsAfterSuccess
    // recognise the scheme on later calls.
    m_serverChallenge.scheme = NetAuthenticationScheme::Basic;
}

void NetHTTPRequest::applyAuthorizationHeader()
{
    // Nothing is sent ahead unless the request presents credentials before a challenge and has a
    // message to put them on.
    if (!m_shouldPresentCredentialsBeforeChallenge || !m_request)
        return;
    // An Authorization header already set on the request is left alone.
    if (!m_requestHeaders.has("Authorization")) {
        // The request's own user name and password go out ahead only once Basic is known to be the
        // scheme, and only to the original origin. The URL's user info is not used here.
        if (m_username && m_password && m_serverChallenge.scheme == NetAuthenticationScheme::Basic && isSameOriginAsOriginalURL()) {
            addBasicAuthenticationHeaderWithUsername_andPassword(*m_username, *m_password);
        } else if (m_useSessionPersistence) {
            if (auto entry = findSessionAuthenticationCredentials()) {
                // An entry stored after a real challenge carries its authentication object and is
                // signed again by it. An entry stored by storeBasicCredentialsAfterSuccess has
                // none and gets a plain Basic field.
                if (entry->authentication) {
                    if (entry->authentication->applyCredentials(*m_request, *entry->credentials).ok())
                        m_serverChallenge.scheme = entry->scheme;
                    else
                        removeAuthenticationCredentialsFromSessionStore(entry->credentials);
                } else {
                    addBasicAuthenticationHeaderWithUsername_andPassword(entry->credentials->username, entry->credentials->password);
                }
            }
        }
    }
    // Proxy credentials are sent ahead even when an Authorization field exists, but only from
    // entries made after a real proxy challenge.
    if (m_useSessionPersistence) {
        if (auto entry = findSessionProxyAuthenticationCredentials(); entry && entry->authentication) {
            if (!entry->authentication->applyCredentials(*m_request, *entry->credentials).ok())
                removeProxyAuthenticationCredentialsFromSessionStore(entry->credentials);
        }
    }
}

void NetHTTPRequest::storeBasicCredentialsAfterSuccess()
{
    // Only credentials that were sent ahead and never challenged qualify: there is no pending
    // challenge and no authentication object.
    if (m_authenticationNeeded != NetAuthenticationState::None || m_serverChallenge.authentication)
        return;
    if (m_serverChallenge.scheme != NetAuthenticationScheme::Basic || !m_username || !m_password || !m_useSessionPersistence || !m_url)
        return;
    if (!isSameOriginAsOriginalURL())
        return;
    SessionCredentials entry;
    // The entry has no realm and no authentication object. findSessionAuthenticationCredentials
    // therefore matches it in any realm, and applyAuthorizationHeader sends it as plain Basic.
    entry.credentials = std::make_shared<NetCredentials>(NetCredentials { *m_username, *m_password, std::nullopt });
    entry.url = m_url;
    entry.scheme = NetAuthenticationScheme::Basic;
    storeAuthenticationCredentialsInSessionStore(std::move(entry));
}

// ---- Finding credentials ----

std::optional<NetHTTPRequest::SessionCredentials> NetHTTPRequest::findSessionAuthenticationCredentials()
{
    if (!m_url)
        return std::nullopt;
    std::lock_guard lock(classState().sessionCredentialsLock);
    std::optional<SessionCredentials> candidate;
    for (const auto& entry : classState().sessionCredentials) {
        if (!entry.url)
            continue;
        // An exact URL match returns at once. Otherwise the first entry on the same scheme, host
        // and port is kept as a fallback, and later non-exact entries are skipped. With entries
        // for paths /a and /b on one host, a request for /b gets the second entry and one for /c
        // gets the first.
        bool exact = *entry.url == *m_url;
        if (!exact) {
            if (candidate)
                continue;
            if (entry.url->host() != m_url->host() || entry.url->port() != m_url->port() || entry.url->scheme() != m_url->scheme())
                continue;
        }
        // The realm filters only when both the challenge and the entry name one.
        if (m_serverChallenge.realm && entry.realm && *entry.realm != *m_serverChallenge.realm)
            continue;
        // A request with its own user name and password only takes an entry holding exactly those.
        if (m_username && m_password && (entry.credentials->username != *m_username || entry.credentials->password != *m_password))
            continue;
        if (exact)
            return entry;
        candidate = entry;
    }
    return candidate;
}

std::optional<NetHTTPRequest::SessionCredentials> NetHTTPRequest::findSessionProxyAuthenticationCredentials()
{
    if (!m_proxyHost)
        return std::nullopt;
    std::lock_guard lock(classState().sessionCredentialsLock);
    for (const auto& entry : classState().sessionProxyCredentials) {
        // Proxy entries match on host and port alone, and the first match wins.
        if (entry.host == *m_proxyHost && entry.port == m_proxyPort)
            return entry;
    }
    return std::nullopt;
}

NetCredentialsPtr NetHTTPRequest::findCredentials()
{
    if (!m_url)
        return nullptr;
    std::optional<std::string> user;
    std::optional<std::string> password;
    auto mainRequest = m_mainRequest.lock();
    const bool sameOrigin = isSameOriginAsOriginalURL();
    // The sources are tried in this order: the URL's user info on any origin; the main request's
    // pair, then this request's own pair, both only on the original origin; and finally the
    // keychain, when it is enabled and no complete pair was found.
    if (m_url->user() && m_url->password()) {
        user = m_url->user();
        password = m_url->password();
    } else if (sameOrigin && mainRequest && mainRequest->m_username && mainRequest->m_password) {
        user = mainRequest->m_username;
        password = mainRequest->m_password;
    } else if (sameOrigin && m_username && m_password) {
        user = m_username;
        password = m_password;
    }
    if ((!user || !password) && m_useKeychainPersistence) {
        if (auto saved = savedCredentialsForHost_port_protocol_realm(
                m_url->host(), m_url->port().value_or(0), m_url->scheme(), m_serverChallenge.realm)) {
            user = saved->username;
            password = saved->password;
        }
    }
    if (!user || !password)
        return nullptr;
    auto credentials = std::make_shared<NetCredentials>(NetCredentials { *user, *password, std::nullopt });
    if (m_serverChallenge.authentication && m_serverChallenge.authentication->requiresAccountDomain()) {
        if (m_domain && !m_domain->empty())
            credentials->domain = *m_domain;
        else
            splitDomain(*credentials);
    }
    return credentials;
}

NetCredentialsPtr NetHTTPRequest::findProxyCredentials()
{
    std::optional<std::string> user;
    std::optional<std::string> password;
    auto mainRequest = m_mainRequest.lock();
    // The main request's proxy pair comes before this request's own, and neither depends on the
    // origin.
    if (mainRequest && mainRequest->m_proxyUsername && mainRequest->m_proxyPassword) {
        user = mainRequest->m_proxyUsername;
        password = mainRequest->m_proxyPassword;
    } else if (m_proxyUsername && m_proxyPassword) {
        user = m_proxyUsername;
        password = m_proxyPassword;
    }
    // For an NTLM proxy, the server user name and password are tried next.
    if ((!user || !password) && m_proxyChallenge.scheme == NetAuthenticationScheme::NTLM && m_username && m_password) {
        user = m_username;
        password = m_password;
    }
    // The keychain is consulted here whether or not m_useKeychainPersistence is set.
    if (!user || !password) {
        if (auto saved = savedCredentialsForProxy_port_protocol_realm(m_proxyHost.value_or(""), m_proxyPort, "", m_proxyChallenge.realm)) {
            user = saved->username;
            password = saved->password;
        }
    }
    if (!user || !password)
        return nullptr;
    auto credentials = std::make_shared<NetCredentials>(NetCredentials { *user, *password, std::nullopt });
    if (m_proxyChallenge.authentication && m_proxyChallenge.authentication->requiresAccountDomain()) {
        if (m_proxyDomain && !m_proxyDomain->empty()) {
            credentials->domain = *m_proxyDomain;
        } else {
            splitDomain(*credentials);
            // splitDomain always sets the domain, so this dereference holds. A name that was not
            // split falls back to the server domain.
            if (credentials->domain->empty() && m_domain)
                credentials->domain = *m_domain;
        }
    }
    return credentials;
}

// ---- Applying ----

bool NetHTTPRequest::applyCredentials(const NetCredentialsPtr& credentials)
{
    return applyCredentials(ChallengeSide::Server, credentials);
}

bool NetHTTPRequest::applyProxyCredentials(const NetCredentialsPtr& credentials)
{
    return applyCredentials(ChallengeSide::Proxy, credentials);
}

bool NetHTTPRequest::applyCredentials(ChallengeSide side, const NetCredentialsPtr& credentials)
{
    ChallengeState& state = challenge(side);
    const bool server = side == ChallengeSide::Server;
    // The count rises before anything can fail, so every attempt counts toward the NTLM limit in
    // resendCredentials, even one without credentials or a message.
    ++state.retryCount;
    if (!credentials || !state.authentication || !m_request)
        return false;
    if (!state.authentication->applyCredentials(*m_request, *credentials).ok()) {
        // Credentials that the authentication cannot apply are dropped from the session store on
        // the same side.
        if (server)
            removeAuthenticationCredentialsFromSessionStore(credentials);
        else
            removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    // Credentials are saved as soon as they are applied, before the server has answered.
    if (m_useKeychainPersistence) {
        if (server)
            saveCredentialsToKeychain(*credentials);
        else
            saveProxyCredentialsToKeychain(*credentials);
    }
    if (m_useSessionPersistence) {
        SessionCredentials entry;
        entry.credentials = credentials;
        entry.authentication = state.authentication;
        entry.scheme = state.authentication->scheme();
        // Server entries are keyed by URL and realm, and proxy entries by host and port: the keys
        // the two find functions match on.
        if (server) {
            entry.url = m_url;
            entry.realm = state.realm;
            storeAuthenticationCredentialsInSessionStore(std::move(entry));
        } else {
            entry.host = m_proxyHost.value_or("");
            entry.port = m_proxyPort;
            storeProxyAuthenticationCredentialsInSessionStore(std::move(entry));
        }
    }
    // Remembered so that the next challenge on this side resends them through resendCredentials
    // instead of searching again.
    state.credentials = credentials;
    return true;
}

// ---- Asking ----

bool NetHTTPRequest::willAskDelegateForCredentials()
{
    // Without a delegate, the queue is asked instead. A target that answers the selector, or a
    // block that is set, means someone will supply credentials.
    std::shared_ptr<NetHTTPRequestDelegate> target = delegate();
    if (!target)
        target = queue();
    bool answers = target && target->respondsToSelector(NetSelector::authenticationNeeded);
    if (!answers && !m_authenticationNeededBlock)
        return false;
    // The question is posted to the main run loop and true is returned at once. The captured
    // self() keeps the request alive until the call runs.
    RunLoop::main()->post([self = self()] { self->askDelegateForCredentials(); });
    return true;
}

bool NetHTTPRequest::willAskDelegateForProxyCredentials()
{
    std::shared_ptr<NetHTTPRequestDelegate> target = delegate();
    if (!target)
        target = queue();
    bool answers = target && target->respondsToSelector(NetSelector::proxyAuthenticationNeeded);
    if (!answers && !m_proxyAuthenticationNeededBlock)
        return false;
    RunLoop::main()->post([self = self()] { self->askDelegateForProxyCredentials(); });
    return true;
}

void NetHTTPRequest::askDelegateForCredentials()
{
    std::shared_ptr<NetHTTPRequestDelegate> target = delegate();
    if (!target)
        target = queue();
    // Checked again when the call runs, and the delegate's method is preferred over the block.
    if (target && target->respondsToSelector(NetSelector::authenticationNeeded))
        target->authenticationNeededForRequest(*this);
    else if (m_authenticationNeededBlock)
        m_authenticationNeededBlock();
}

void NetHTTPRequest::askDelegateForProxyCredentials()
{
    std::shared_ptr<NetHTTPRequestDelegate> target = delegate();
    if (!target)
        target = queue();
    if (target && target->respondsToSelector(NetSelector::proxyAuthenticationNeeded))
        target->proxyAuthenticationNeededForRequest(*this);
    else if (m_proxyAuthenticationNeededBlock)
        m_proxyAuthenticationNeededBlock();
}

bool NetHTTPRequest::showAuthenticationDialog()
{
    // The dialog is shown only when the request allows it; the proxy variant checks its own flag
    // and uses the same presentation.
    if (!m_shouldPresentAuthenticationDialog)
        return false;
    return presentAuthenticationDialog();
}

bool NetHTTPRequest::showProxyAuthenticationDialog()
{
    if (!m_shouldPresentProxyAuthenticationDialog)
        return false;
    return presentAuthenticationDialog();
}

// The dialog is the interface delegate's; without one there is nobody to ask. One taken
// away before the main thread gets the call leaves the request to fail as unanswered.
bool NetHTTPRequest::presentAuthenticationDialog()
{
    if (!interfaceDelegate())
        return false;
    performOnMainThread([self = self()] {
        if (auto delegate = interfaceDelegate())
            delegate->presentAuthenticationDialogForRequest(self);
        else
            self->cancelAuthentication();
    });
    return true;
}

void NetHTTPRequest::retryUsingSuppliedCredentials()
{
    performOnRequestThread([self = self()] {
        std::lock_guard lock(self->m_cancelledLock);
        // With a message still present, the pending challenge is answered again; without one, the
        // request starts over from main.
        if (self->m_request)
            self->attemptToApplyCredentialsAndResume();
        else
            self->main();
    });
}

void NetHTTPRequest::cancelAuthentication()
{
    // The failure is delivered on the request thread, where the challenge handling runs.
    performOnRequestThread([self = self()] { self->failAuthentication(); });
}

void NetHTTPRequest::failAuthentication()
{
    failWithError(nethttp::authenticationError());
}

// ---- The challenge ----

std::optional<NetHTTPRequest::SessionCredentials> NetHTTPRequest::findSessionCredentials(ChallengeSide side)
{
    // These four helpers choose the server or proxy variant of each step, so the challenge code
    // below is written once for both sides.
    return side == ChallengeSide::Server ? findSessionAuthenticationCredentials() : findSessionProxyAuthenticationCredentials();
}

NetCredentialsPtr NetHTTPRequest::findCredentials(ChallengeSide side)
{
    return side == ChallengeSide::Server ? findCredentials() : findProxyCredentials();
}

bool NetHTTPRequest::willAskDelegate(ChallengeSide side)
{
    return side == ChallengeSide::Server ? willAskDelegateForCredentials() : willAskDelegateForProxyCredentials();
}

bool NetHTTPRequest::showDialog(ChallengeSide side)
{
    return side == ChallengeSide::Server ? showAuthenticationDialog() : showProxyAuthenticationDialog();
}

void NetHTTPRequest::attemptToApplyCredentialsAndResume()
{
    std::unique_lock lock(m_cancelledLock);
    // A request that has already failed or been cancelled ignores the retry.
    if (m_error || m_cancelled)
        return;
    // The side follows the pending state: the proxy when it is Proxy, the server otherwise.
    resumeAfterChallenge(m_authenticationNeeded == NetAuthenticationState::Proxy ? ChallengeSide::Proxy : ChallengeSide::Server);
}

void NetHTTPRequest::attemptToApplyProxyCredentialsAndResume()
{
    std::unique_lock lock(m_cancelledLock);
    if (m_error || m_cancelled)
        return;
    resumeAfterChallenge(ChallengeSide::Proxy);
}

void NetHTTPRequest::resumeAfterChallenge(ChallengeSide side)
{
    if (!m_responseHeaders || !takeChallenge(side))
        return;
    ChallengeState& state = challenge(side);
    long errorCode = 0;
    // A valid authentication gets an answer, and the current load is cancelled first because
    // answering starts the request again.
    if (state.authentication->isValid(&errorCode)) {
        cancelLoad();
        answerChallenge(side);
        return;
    }
    // An invalidated authentication is dropped, so the next challenge builds a fresh one from the
    // response.
    state.authentication.reset();
    // Rejected credentials may be replaced by others or by asking again. An unsupported scheme, or
    // nobody left to ask, fails the request.
    if (isRejection(errorCode) && retryAfterRejectedCredentials(side))
        return;
    cancelLoad();
    failWithError(nethttp::authenticationError());
}

bool NetHTTPRequest::takeChallenge(ChallengeSide side)
{
    ChallengeState& state = challenge(side);
    // The first challenge on a side builds the authentication from the response. Later challenges
    // update it, which may invalidate it.
    if (!state.authentication) {
        state.authentication = NetHTTPAuthentication::fromResponse(m_responseStatusCode, *m_responseHeaders);
        if (!state.authentication) {
            cancelLoad();
            failWithError(credentialsError("Failed to get authentication object from response headers"));
            return false;
        }
        state.scheme = state.authentication->scheme();
    } else {
        state.authentication->updateFromResponse(m_responseStatusCode, *m_responseHeaders);
    }
    // The realm is kept only for schemes without an account domain, so NTLM credentials are stored
    // and found without a realm.
    state.realm.reset();
    if (!state.authentication->requiresAccountDomain())
        state.realm = state.authentication->realm();
    return true;
}

void NetHTTPRequest::answerChallenge(ChallengeSide side)
{
    ChallengeState& state = challenge(side);
    // Credentials already applied on this side are resent rather than looked up again.
    if (state.credentials) {
        resendCredentials(side);
        return;
    }
    if (!state.authentication->requiresUsernameAndPassword())
        return;
    // The lock is shared by all requests and held while looking and asking, so a request that
    // waited for it sees in the session store whatever an earlier request stored.
    std::unique_lock asking(classState().delegateAuthenticationLock);
    // Checked after taking the lock, since the request may have failed or been cancelled while it
    // waited.
    if (m_error || m_cancelled)
        return;
    if (m_useSessionPersistence) {
        // Session credentials come first; if applying them fails, the search falls through to the
        // other sources.
        if (auto entry = findSessionCredentials(side); entry && applyCredentials(side, entry->credentials)) {
            asking.unlock();
            startRequest();
            return;
        }
    }
    if (auto credentials = findCredentials(side)) {
        bool applied = applyCredentials(side, credentials);
        asking.unlock();
        // The lock is released before starting the request or failing it.
        if (applied)
            startRequest();
        else
            failWithError(credentialsError(applyFailureText(side == ChallengeSide::Proxy)));
        return;
    }
    // Returns while a delegate or dialog is being asked; the lock is released when `asking` goes
    // out of scope.
    if (willAskDelegate(side) || showDialog(side))
        return;
    asking.unlock();
    failWithError(nethttp::authenticationError());
}

// NTLM answers in two legs: credentials turned down after the second leg are wrong.
void NetHTTPRequest::resendCredentials(ChallengeSide side)
{
    ChallengeState& state = challenge(side);
    const bool ntlm = state.scheme == NetAuthenticationScheme::NTLM;
    // Traced for NTLM: the first application makes retryCount 1, the next challenge resends and
    // makes it 2, and a third challenge finds 2 and fails with an authentication error. A higher
    // count fails as a credentials error. Other schemes resend whenever applying succeeds.
    if (!(ntlm && state.retryCount > 1) && applyCredentials(side, state.credentials)) {
        startRequest();
        return;
    }
    if (ntlm && state.retryCount == 2)
        failWithError(nethttp::authenticationError());
    else
        failWithError(credentialsError(applyFailureText(side == ChallengeSide::Proxy)));
}

bool NetHTTPRequest::retryAfterRejectedCredentials(ChallengeSide side)
{
    ChallengeState& state = challenge(side);
    std::unique_lock asking(classState().delegateAuthenticationLock);
    // The rejected credentials leave the session store and this side's state, so they are not
    // offered again.
    if (side == ChallengeSide::Server)
        removeAuthenticationCredentialsFromSessionStore(state.credentials);
    else
        removeProxyAuthenticationCredentialsFromSessionStore(state.credentials);
    state.credentials.reset();
    // Returning true tells the caller the request is already settled and must not be failed again.
    if (m_error || m_cancelled)
        return true;
    if (m_useSessionPersistence) {
        // Another entry may still match this URL or proxy. The old authentication was invalidated,
        // so a new one is built from the same response.
        if (auto entry = findSessionCredentials(side)) {
            // A fresh answer to the same challenge for the credentials found.
            state.authentication = NetHTTPAuthentication::fromResponse(m_responseStatusCode, *m_responseHeaders);
            if (applyCredentials(side, entry->credentials)) {
                asking.unlock();
                startRequest();
                return true;
            }
            // If that entry cannot be applied, nothing of it is kept and asking follows.
            state.authentication.reset();
        }
    }
    m_lastActivityTime.reset();
    // Returns false when nobody will answer, and the caller then fails the request.
    return willAskDelegate(side) || showDialog(side);
}
