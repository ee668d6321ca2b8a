/*
 * Chooses and runs the OAuth authentication for a GOAuthAPI. The factory scans a configuration
 * dictionary, the bundle's plist or one given, for a domain entry matching the URL. It builds the
 * OAuth method from that entry, from its preferred method's sub-dictionary, or from nothing. The
 * OAuth method needs three endpoint URLs, and authenticate acts on which tokens the shared store
 * holds. With none it requests a request token. With an access token it refreshes when the
 * recorded expiry has passed. With only a request token it exchanges it for an access token.
 * Results return two ways. The request-token load's completion opens the authorization page after
 * checking its domain. Notifications posted by any loader update credentials, authentication state
 * and expiry, and a repeating timer refreshes the access token at the token's lifetime.
 */
#include "cloudstore/GOAuthAuthenticationMethod.h"

#include "cloudstore/GOAuthAPI.h"
#include "cloudstore/GOAuthSignatureParameter.h"
#include "cloudstore/GOAuthURLHelpers.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/URLOpener.h"

#include <charconv>

using platform::Dictionary;
using platform::Error;
using platform::Value;
using platform::net::URL;

namespace {

// The user-defaults date is kept as seconds since 2001-01-01 UTC.
constexpr double kReferenceDateSince1970 = 978307200.0;

// Key, inside a domain's settings, of the array whose first entry names the configuration to use.
const char* kPreferredMethods = "GOAuthAuthenticationPreferredMethods";

Dictionary bundleConfiguration()
{
    // With no such resource the configuration is empty, so no domain matches.
    auto path = platform::Bundle::main().pathForResource("oauthAutoConfig", "plist");
    if (!path)
        return {};
    auto read = platform::PropertyList::readFile(*path);
    // An unreadable file or a root that is not a dictionary also counts as no configuration.
    return read.ok() && read.value().isDictionary() ? read.value().asDictionary() : Dictionary();
}

std::optional<std::string> textIn(const Dictionary& info, const char* key)
{
    auto found = info.find(key);
    // A missing or non-string value is treated as absent.
    if (found == info.end() || !found->second.isString())
        return std::nullopt;
    return found->second.asString();
}

std::optional<URL> urlIn(const Dictionary& dictionary, const char* key)
{
    auto text = textIn(dictionary, key);
    // Text that does not parse as a URL also gives nullopt, so the endpoint counts as missing.
    return text ? URL::parse(*text) : std::nullopt;
}

std::map<std::string, std::string> parametersOf(const Dictionary& userInfo)
{
    std::map<std::string, std::string> parameters;
    // Non-string values are dropped; only string pairs reach the handlers.
    for (const auto& [name, value] : userInfo)
        if (value.isString())
            parameters.emplace(name, value.asString());
    return parameters;
}

}

// ---- Choosing the method ----

std::unique_ptr<GOAuthAuthenticationMethod> GOAuthAuthenticationMethod::initWithAPI_forURL(GOAuthAPI& api, const URL& url)
{
    return initWithAPI_forURL_withConfiguration(api, url, bundleConfiguration());
}

std::unique_ptr<GOAuthAuthenticationMethod> GOAuthAuthenticationMethod::initWithAPI_forURL_withConfiguration(
    GOAuthAPI& api, const URL& url, const Dictionary& autoConfiguration)
{
    // The first entry in the dictionary's iteration order that is itself a dictionary and whose
    // domain matches the URL decides; later matches are ignored.
    for (const auto& [domain, entry] : autoConfiguration) {
        if (!entry.isDictionary() || !domainMatches(url, domain))
            continue;
        const auto& settings = entry.asDictionary();
        auto preferred = settings.find(kPreferredMethods);
        // With no usable preferred list, the domain's own settings serve as the configuration.
        if (preferred == settings.end() || !preferred->second.isArray() || preferred->second.asArray().empty())
            return std::make_unique<GOAuthAuthenticationMethodOAuth>(api, settings, domain);
        // The OAuth method is the only one there is; any name takes its configuration.
        const Value& name = preferred->second.asArray().front();
        // If the first name is not a string or names no dictionary, the method is built with no
        // configuration, so its endpoint URLs stay unset.
        auto configuration = name.isString() ? settings.find(name.asString()) : settings.end();
        if (configuration == settings.end() || !configuration->second.isDictionary())
            return std::make_unique<GOAuthAuthenticationMethodOAuth>(api, std::nullopt, domain);
        return std::make_unique<GOAuthAuthenticationMethodOAuth>(api, configuration->second.asDictionary(), domain);
    }
    // No matching domain gives an empty domain, which makes isTrustedAuthorizationURL refuse every
    // page.
    return std::make_unique<GOAuthAuthenticationMethodOAuth>(api, std::nullopt, std::string());
}

void GOAuthAuthenticationMethod::setTokenRefreshInterval(double seconds)
{
    // A running timer is left as it is, and intervals under one second are ignored. A first call
    // with 3600 refreshes every hour until the timer stops; a later call with another value
    // changes nothing.
    if (m_refreshTimer.isActive() || seconds < 1)
        return;
    m_refreshTimer.start(seconds, platform::RunLoop::Repeats::Yes, [this] { refreshAccessToken(); });
}

// ---- The OAuth method ----

GOAuthAuthenticationMethodOAuth::GOAuthAuthenticationMethodOAuth(
    GOAuthAPI& api, std::optional<Dictionary> configuration, std::string domain)
    : GOAuthAuthenticationMethod(api),
      m_domain(std::move(domain))
{
    // A configuration with fewer than three entries is not read. It counts as configured only when
    // all three URLs are present and parse.
    if (configuration && configuration->size() >= 3) {
        m_requestTokenURL = urlIn(*configuration, "GOAuthRequestTokenURL");
        m_authorizeTokenURL = urlIn(*configuration, "GOAuthUserAuthorizationURL");
        m_accessTokenURL = urlIn(*configuration, "GOAuthAccessTokenURL");
        m_configured = m_requestTokenURL && m_authorizeTokenURL && m_accessTokenURL;
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    // These notifications are posted without a sender, so this method reacts to token answers from
    // every loader, not only its own requests.
    m_requestTokenReceived = center.addObserver(kGOAuthNotificationRequestTokenReceived,
        [this](const platform::Notification& notification) { requestTokenReceived(notification); });
    m_requestTokenRejected = center.addObserver(kGOAuthNotificationRequestTokenRejected,
        [this](const platform::Notification& notification) { requestTokenRejected(notification); });
    m_accessTokenReceived = center.addObserver(
        kGOAuthNotificationAccessTokenReceived, [this](const platform::Notification& notification) { accessTokenReceived(notification); });
}

GOAuthAuthenticationMethodOAuth::~GOAuthAuthenticationMethodOAuth() = default;

// Code 7 errors go both to the delegate (or the log) and back to the caller.
Error GOAuthAuthenticationMethodOAuth::fail(const std::string& description)
{
    Error error(kGOAuthErrorDomain, 7, { { platform::kLocalizedDescriptionKey, description } });
    loaderFailed(error);
    return error;
}

void GOAuthAuthenticationMethodOAuth::loaderFailed(const Error& error)
{
    // Without a delegate handler, as during a constructor's auto-start, the error is only logged.
    if (m_delegate.authenticationDidFailWithError)
        m_delegate.authenticationDidFailWithError(error);
    else
        platform::log(platform::format("GOAuthAuthenticationMethodOAuth: %@", error.localizedDescription()));
}

platform::Result<void> GOAuthAuthenticationMethodOAuth::authenticate()
{
    if (!m_configured)
        return fail("Incorrect number of oauth authorization methods");
    auto& store = *m_api.credentials();
    auto failed = [this](GOAuthAPIRequestLoader&, const Error& error) { loaderFailed(error); };

    // Neither token held: first leg. The callback goes as "oob" when the delegate supplies none.
    if (!store.accessToken() && !store.requestToken()) {
        std::optional<URL> callback;
        if (m_delegate.callbackURLForCompletedUserAuthorization)
            callback = m_delegate.callbackURLForCompletedUserAuthorization();
        auto loaded = m_api.performMethod_atURL_withParameters(
            std::nullopt, *m_requestTokenURL, { { "oauth_callback", callback ? callback->absoluteString() : std::string("oob") } },
            [this](GOAuthAPIRequestLoader& loader, const platform::Data&) { requestTokenLoaded(loader); }, failed);
        // A request that could not be built is reported through fail as well as returned.
        if (!loaded.ok())
            return fail(loaded.error().localizedDescription());
        return platform::Ok {};
    }
    // The stored expiry counts seconds from the 2001 reference, so the offset converts it: stored
    // 700000000 becomes 1678307200 since 1970, and a refresh runs only once the current time is
    // past that. A missing or non-numeric value never triggers a refresh.
    if (store.accessToken()) {
        Value expiry = platform::UserDefaults::standard().object(kGOAuthAutomaticTokenRefreshLastExpiryDate);
        if ((expiry.isReal() || expiry.isInteger()) && expiry.toReal() + kReferenceDateSince1970 < platform::currentDate().secondsSince1970)
            refreshAccessToken();
        return platform::Ok {};
    }
    // Only a request token held: the user has authorized it, and it is exchanged for an access
    // token with the delegate's verifier if one is given. No completion is passed because
    // accessTokenReceived stores the result from the notification.
    std::map<std::string, std::string> parameters;
    if (m_delegate.oauthVerifierForCompletedUserAuthorization)
        if (auto verifier = m_delegate.oauthVerifierForCompletedUserAuthorization())
            parameters.emplace("oauth_verifier", *verifier);
    auto loaded = m_api.performMethod_atURL_withParameters(std::nullopt, *m_accessTokenURL, parameters, {}, failed);
    if (!loaded.ok())
        return fail(loaded.error().localizedDescription());
    return platform::Ok {};
}

bool GOAuthAuthenticationMethodOAuth::isTrustedAuthorizationURL(const URL& url) const
{
    // Any non-https page, or any page when no domain was configured, is refused.
    if (url.scheme() != "https" || m_domain.empty())
        return false;
    // Whole labels only: "example.org" and ".example.org" take "example.org" and
    // "www.example.org", never "badexample.org".
    std::string domain = platform::text::toLowerASCII(m_domain.starts_with('.') ? m_domain.substr(1) : m_domain);
    std::string host = platform::text::toLowerASCII(url.host());
    return host == domain || (host.size() > domain.size() && host.ends_with("." + domain));
}

void GOAuthAuthenticationMethodOAuth::requestTokenLoaded(GOAuthAPIRequestLoader& loader)
{
    const auto& answer = loader.oauthResponse().oauthParameters;
    auto token = answer.find("oauth_token");
    // An answer without a token, such as a problem answer, opens no page.
    if (token == answer.end())
        return;
    std::optional<URL> page = m_authorizeTokenURL;
    // A page named by the answer replaces the configured one; if it does not parse, page becomes
    // empty and is refused below.
    if (auto named = answer.find("xoauth_request_auth_url"); named != answer.end())
        page = URL::parse(named->second);
    // The user types their password into this page: only the configured service's own
    // https pages, whatever the answer names.
    if (!page || !isTrustedAuthorizationURL(*page)) {
        fail(platform::format(
            "The authorization page %@ is not a secure page of %@", page ? page->absoluteString() : std::string(), m_domain));
        return;
    }
    std::optional<URL> callback;
    // Once the server has confirmed a callback, the callback was already sent with the request
    // token and is not repeated on the authorization URL.
    if (!m_oauth10aModeActive && m_delegate.callbackURLForCompletedUserAuthorization)
        callback = m_delegate.callbackURLForCompletedUserAuthorization();
    std::map<std::string, std::string> parameters { { "oauth_token", token->second } };
    if (callback)
        parameters.emplace("oauth_callback", callback->absoluteString());
    URL authorization = urlByAddingParameterDictionary(*page, parameters);
    // A delegate handler answering false stops here, and the page is not opened; true, or no
    // handler, opens it with the system opener.
    if (m_delegate.automaticallyRequestAuthenticationFromURL_withCallbackURL
        && !m_delegate.automaticallyRequestAuthenticationFromURL_withCallbackURL(authorization, callback))
        return;
    platform::URLOpener::openURL(authorization.absoluteString());
}

void GOAuthAuthenticationMethodOAuth::requestTokenReceived(const platform::Notification& notification)
{
    auto answer = parametersOf(notification.userInfo);
    // The pair's presence alone switches to 1.0a mode, whatever its value.
    if (answer.contains("oauth_callback_confirmed"))
        m_oauth10aModeActive = true;
    if (auto token = answer.find("oauth_token"); token != answer.end())
        m_api.setCredential_withName(token->second, kGOAuthCredentialRequestToken);
    if (auto secret = answer.find("oauth_token_secret"); secret != answer.end())
        m_api.setCredential_withName(secret->second, kGOAuthCredentialRequestTokenSecret);
}

void GOAuthAuthenticationMethodOAuth::requestTokenRejected(const platform::Notification&)
{
    m_api.removeCredentialNamed(kGOAuthCredentialRequestToken);
    m_api.removeCredentialNamed(kGOAuthCredentialRequestTokenSecret);
}

void GOAuthAuthenticationMethodOAuth::accessTokenReceived(const platform::Notification& notification)
{
    auto answer = parametersOf(notification.userInfo);
    // Request tokens are removed before the access token is stored, whatever the answer contains.
    m_api.removeCredentialNamed(kGOAuthCredentialRequestToken);
    m_api.removeCredentialNamed(kGOAuthCredentialRequestTokenSecret);
    if (auto token = answer.find("oauth_token"); token != answer.end())
        m_api.setCredential_withName(token->second, kGOAuthCredentialAccessToken);
    if (auto secret = answer.find("oauth_token_secret"); secret != answer.end())
        m_api.setCredential_withName(secret->second, kGOAuthCredentialAccessTokenSecret);
    if (auto handle = answer.find("oauth_session_handle"); handle != answer.end())
        m_api.setCredential_withName(handle->second, kGOAuthCredentialSessionHandle);
    // Every access token answer marks the API authenticated; this handler only runs when the
    // loader found an oauth_token.
    m_api.setAuthenticationState(GOAuthAPI::Authenticated);

    auto& defaults = platform::UserDefaults::standard();
    auto expiresIn = answer.find("oauth_expires_in");
    // Without a lifetime, the stored expiry is removed, so authenticate never refreshes on that
    // basis.
    if (expiresIn == answer.end()) {
        defaults.remove(kGOAuthAutomaticTokenRefreshLastExpiryDate);
        return;
    }
    long long seconds = 0;
    const std::string& text = expiresIn->second;
    // A lifetime that does not start with digits leaves seconds at 0; "3600" gives 3600.
    std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Stored in reference-date seconds: at 1700000000 since 1970 with 3600 seconds, 721692800 +
    // 3600 = 721696400.
    defaults.set(kGOAuthAutomaticTokenRefreshLastExpiryDate,
        platform::currentDate().secondsSince1970 - kReferenceDateSince1970 + static_cast<double>(seconds));
    // The refresh interval equals the token's lifetime; a lifetime of 0 starts no timer.
    setTokenRefreshInterval(static_cast<double>(seconds));
}

void GOAuthAuthenticationMethodOAuth::refreshAccessToken()
{
    // Without an access token URL, as in an unconfigured method, there is nothing to refresh.
    if (!m_accessTokenURL)
        return;
    std::map<std::string, std::string> parameters;
    // The session handle is sent when held; without one the refresh request carries no extra
    // parameters.
    if (auto handle = m_api.credentials()->sessionHandle())
        parameters.emplace("oauth_session_handle", *handle);
    // No completion is needed: the loader stores the refreshed token in the shared store itself
    // when the answer arrives.
    auto loaded = m_api.performMethod_atURL_withParameters(
        std::nullopt, *m_accessTokenURL, parameters, {}, [this](GOAuthAPIRequestLoader&, const Error& error) { loaderFailed(error); });
    if (!loaded.ok())
        loaderFailed(loaded.error());
}
