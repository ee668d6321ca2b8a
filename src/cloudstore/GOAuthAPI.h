#pragma once

// GOAuthAPI: a general OAuth 1.0/1.0a client. It keeps one user's credentials (in memory
// and, for what the flow receives, in the keychain under the base and authentication
// URLs' hosts), runs the three-legged flow through its authentication method, and loads
// signed requests against the base URL, asynchronously on the calling thread's run loop
// or synchronously. Errors (no consumer key, a request without a method or a path, a
// request that cannot be signed) are returned or handed to the failure callback.
//
// The object must stay where it was made: its authentication method refers back to it.

#include "cloudstore/GOAuthAPIRequestLoader.h"
#include "cloudstore/GOAuthAuthenticationMethod.h"
#include "cloudstore/GOAuthCredentialConcreteStore.h"

#include "platform/foundation/Result.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class GOAuthAPI {
public:
    using Credentials = GOAuthCredentialConcreteStore::Credentials;
    using Parameters = std::map<std::string, std::string>;

    enum SignatureScheme : std::int32_t { PlainText = 0, HMACSHA1 = 1, RSASHA1 = 2 };
    enum AuthenticationState : std::int32_t { NotAuthenticated = 0, Authenticated = 2 };

    // The authentication method follows the bundle's "oauthAutoConfig.plist", or the given
    // configuration. With `autoStart` the flow starts at once (its error is reported to
    // the method's delegate, which is not yet set then, and so only logged).
    GOAuthAPI(Credentials credentials, platform::net::URL authenticationURL, platform::net::URL baseURL, bool autoStart = true,
        std::optional<platform::Dictionary> autoConfiguration = std::nullopt);
    // The base URL is also the authentication URL.
    GOAuthAPI(Credentials credentials, platform::net::URL baseURL) : GOAuthAPI(std::move(credentials), baseURL, baseURL) { }
    GOAuthAPI(const GOAuthAPI&) = delete;
    GOAuthAPI& operator=(const GOAuthAPI&) = delete;
    ~GOAuthAPI();

    // Starts (or continues) the flow; an error when no consumer key is held or the method
    // has no usable configuration.
    platform::Result<void> authenticate();
    bool isAuthenticated() const { return m_authenticationState == Authenticated; }
    AuthenticationState authenticationState() const { return m_authenticationState; }
    void setAuthenticationState(AuthenticationState state) { m_authenticationState = state; }

    SignatureScheme signatureScheme() const { return m_signatureScheme; }
    // Also names the credentials' signature method: "PLAINTEXT", "RSA-SHA1", else
    // "HMAC-SHA1".
    void setSignatureScheme(std::int32_t scheme);

    const std::shared_ptr<GOAuthCredentialConcreteStore>& credentials() const { return m_credentials; }
    const platform::net::URL& baseURL() const { return m_baseURL; }
    const platform::net::URL& authenticationURL() const { return m_authenticationURL; }
    GOAuthAuthenticationMethod& authenticationMethod() { return *m_authenticationMethod; }

    // Asynchronous requests: the method resolved against the URL (the base URL where
    // none is given); with no method the URL itself, which must have a path or a query.
    // The loader runs until its answer or failure reaches the callbacks.
    using Loaded = platform::Result<std::shared_ptr<GOAuthAPIRequestLoader>>;
    Loaded performMethod(
        const std::string& method, GOAuthAPIRequestLoader::Completion completion = {}, GOAuthAPIRequestLoader::Failure failure = {});
    Loaded performMethod_atURL_withParameters(const std::optional<std::string>& method, const platform::net::URL& url,
        const Parameters& parameters, GOAuthAPIRequestLoader::Completion completion = {}, GOAuthAPIRequestLoader::Failure failure = {});
    Loaded performPOSTMethod_atURL_withParameters(const std::optional<std::string>& method, const platform::net::URL& url,
        const Parameters& parameters, GOAuthAPIRequestLoader::Completion completion = {}, GOAuthAPIRequestLoader::Failure failure = {});
    Loaded performMethod_atURL_withParameters_usingHTTPMethod(const std::optional<std::string>& method, const platform::net::URL& url,
        const Parameters& parameters, const std::string& httpMethod, GOAuthAPIRequestLoader::Completion completion = {},
        GOAuthAPIRequestLoader::Failure failure = {});
    // A platform request: its URL without the query, the query's pairs as parameters, its
    // method.
    Loaded performURLRequest(const platform::net::URLRequest& request, GOAuthAPIRequestLoader::Completion completion = {},
        GOAuthAPIRequestLoader::Failure failure = {});

    // Synchronous GET requests; the body, or the error.
    platform::Result<platform::Data> dataForMethod(const std::string& method);
    platform::Result<platform::Data> dataForMethod_withParameters(const std::string& method, const Parameters& parameters);
    platform::Result<platform::Data> dataForURL_andMethod_withParameters(
        const platform::net::URL& url, const std::optional<std::string>& method, const Parameters& parameters);

    std::optional<std::string> credentialNamed(const std::string& name) const { return m_credentials->credentialNamed(name); }
    void setCredential_withName(std::optional<std::string> value, const std::string& name)
    {
        m_credentials->setCredential_withName(std::move(value), name);
    }
    void removeCredentialNamed(const std::string& name) { m_credentials->removeCredentialNamed(name); }
    // Forgets the OAuth credentials and the authentication.
    void discardCredentials();

private:
    platform::Result<platform::net::URL> requestURL(const std::optional<std::string>& method, const platform::net::URL& url) const;
    Loaded load(GOAuthURLRequest request, GOAuthAPIRequestLoader::Completion completion, GOAuthAPIRequestLoader::Failure failure);

    std::shared_ptr<GOAuthCredentialConcreteStore> m_credentials;
    platform::net::URL m_baseURL;
    platform::net::URL m_authenticationURL;
    std::unique_ptr<GOAuthAuthenticationMethod> m_authenticationMethod;
    SignatureScheme m_signatureScheme { HMACSHA1 };
    AuthenticationState m_authenticationState { NotAuthenticated };
};
