#pragma once

// GOAuthAuthenticationMethod and GOAuthAuthenticationMethodOAuth: how a GOAuthAPI gets
// its tokens. The OAuth 1.0/1.0a method runs the three legs: a request token, the user's
// authorization in the browser, the access token; and refreshes the access token by its
// session handle when it expires.
//
// The URLs come from the bundle's "oauthAutoConfig.plist": a dictionary from a domain to
// a dictionary whose "GOAuthAuthenticationPreferredMethods" lists method class names,
// each with a dictionary of "GOAuthRequestTokenURL", "GOAuthUserAuthorizationURL" and
// "GOAuthAccessTokenURL". The page the user is sent to must be https and lie in the
// configured domain, whatever a server's answer names; anything wrong (no configuration,
// no consumer key, a page elsewhere) is reported to the delegate, never asserted.

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class GOAuthAPI;
class GOAuthAPIRequestLoader;

inline constexpr const char* kGOAuthAutomaticTokenRefreshLastExpiryDate = "GOAuthAutomaticTokenRefreshLastExpiryDate";

// Every operation optional: an empty function is one the delegate does not implement.
struct GOAuthAuthenticationMethodOAuthDelegate {
    std::function<std::optional<platform::net::URL>()> callbackURLForCompletedUserAuthorization;
    std::function<bool(const platform::net::URL& url, const std::optional<platform::net::URL>& callback)>
        automaticallyRequestAuthenticationFromURL_withCallbackURL;
    std::function<std::optional<std::string>()> oauthVerifierForCompletedUserAuthorization;
    std::function<void(const platform::Error&)> authenticationDidFailWithError;
};

class GOAuthAuthenticationMethod {
public:
    virtual ~GOAuthAuthenticationMethod() = default;

    // The method the configuration names for the URL's domain (the OAuth method when it
    // names none, or an unknown class), made with its configuration.
    static std::unique_ptr<GOAuthAuthenticationMethod> initWithAPI_forURL(GOAuthAPI& api, const platform::net::URL& url);
    static std::unique_ptr<GOAuthAuthenticationMethod> initWithAPI_forURL_withConfiguration(
        GOAuthAPI& api, const platform::net::URL& url, const platform::Dictionary& autoConfiguration);

    virtual platform::Result<void> authenticate() = 0;
    virtual void refreshAccessToken() = 0;
    // A repeating refresh of the access token every `seconds`, unless one runs already.
    void setTokenRefreshInterval(double seconds);
    bool isRefreshing() const { return m_refreshTimer.isActive(); }
    const std::optional<platform::net::URL>& oauthGetAccessTokenURL() const { return m_accessTokenURL; }

protected:
    explicit GOAuthAuthenticationMethod(GOAuthAPI& api) : m_api(api) { }

    // The API owns the method, which lives no longer than it.
    GOAuthAPI& m_api;
    std::optional<platform::net::URL> m_accessTokenURL;
    platform::Timer m_refreshTimer;
};

class GOAuthAuthenticationMethodOAuth final : public GOAuthAuthenticationMethod {
public:
    // `domain` is the configuration's domain the user's authorization page must lie in.
    GOAuthAuthenticationMethodOAuth(GOAuthAPI& api, std::optional<platform::Dictionary> configuration, std::string domain);
    ~GOAuthAuthenticationMethodOAuth() override;

    platform::Result<void> authenticate() override;
    void refreshAccessToken() override;

    GOAuthAuthenticationMethodOAuthDelegate& delegate() { return m_delegate; }
    void setDelegate(GOAuthAuthenticationMethodOAuthDelegate delegate) { m_delegate = std::move(delegate); }
    bool oauth10aModeActive() const { return m_oauth10aModeActive; }
    const std::optional<platform::net::URL>& oauthRequestTokenURL() const { return m_requestTokenURL; }
    const std::optional<platform::net::URL>& oauthAuthorizeTokenURL() const { return m_authorizeTokenURL; }

    // The request token's answer: the user is sent to authorize it.
    void requestTokenLoaded(GOAuthAPIRequestLoader& loader);

private:
    platform::Error fail(const std::string& description);
    void loaderFailed(const platform::Error& error);
    // Whether the page lies in the configured domain, over https.
    bool isTrustedAuthorizationURL(const platform::net::URL& url) const;
    void requestTokenReceived(const platform::Notification& notification);
    void requestTokenRejected(const platform::Notification& notification);
    void accessTokenReceived(const platform::Notification& notification);

    std::optional<platform::net::URL> m_requestTokenURL;
    std::optional<platform::net::URL> m_authorizeTokenURL;
    std::string m_domain;
    bool m_configured { false };
    bool m_oauth10aModeActive { false };
    GOAuthAuthenticationMethodOAuthDelegate m_delegate;
    platform::ObserverToken m_requestTokenReceived;
    platform::ObserverToken m_requestTokenRejected;
    platform::ObserverToken m_accessTokenReceived;
};
