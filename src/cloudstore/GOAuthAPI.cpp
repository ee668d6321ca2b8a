/*
 * Implements GOAuthAPI. The constructor creates the shared credential store for both URLs, then
 * picks the authentication method from the given configuration or the bundle's. It signs with
 * HMAC-SHA1 and may start the flow at once. Every request path goes through requestURL, which
 * turns a method and URL into a target or an error. The parameters then become a GOAuthURLRequest,
 * and the loader receives the same credential store. Asynchronous calls return the running loader
 * from load. The synchronous calls block and return the body or the loader's error. Errors made
 * here carry codes 4, 5 or 6 in the GOAuth domain.
 */
#include "cloudstore/GOAuthAPI.h"

#include "cloudstore/GOAuthSignatureParameter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

using platform::Data;
using platform::Error;
using platform::Result;
using platform::net::URL;

namespace {

// Builds a GOAuth-domain error whose localized description is the given text; this file uses code
// 4 for a missing consumer key, 5 for a method that names no URL and 6 for a request with neither
// method nor path.
Error apiError(long code, std::string description)
{
    return Error(kGOAuthErrorDomain, code, { { platform::kLocalizedDescriptionKey, std::move(description) } });
}

}

GOAuthAPI::GOAuthAPI(
    Credentials credentials, URL authenticationURL, URL baseURL, bool autoStart, std::optional<platform::Dictionary> autoConfiguration)
    : m_credentials(std::make_shared<GOAuthCredentialConcreteStore>(std::move(credentials), baseURL, authenticationURL)),
      m_baseURL(std::move(baseURL)),
      m_authenticationURL(std::move(authenticationURL))
{
    // The method is given a reference to this API, so it is built in the body, after the
    // credential store and both URLs exist.
    m_authenticationMethod = autoConfiguration
        ? GOAuthAuthenticationMethod::initWithAPI_forURL_withConfiguration(*this, m_authenticationURL, *autoConfiguration)
        : GOAuthAuthenticationMethod::initWithAPI_forURL(*this, m_authenticationURL);
    // Sets the enum and the store's signature method name together, so a new API signs with
    // "HMAC-SHA1" before any request is made.
    setSignatureScheme(HMACSHA1);
    if (autoStart) {
        // A failed start is only logged; the API is still fully constructed and authenticate can
        // be called again later.
        if (auto started = authenticate(); !started.ok())
            platform::log(platform::format("GOAuthAPI: authentication did not start: %@", started.error().localizedDescription()));
    }
}

GOAuthAPI::~GOAuthAPI() = default;

Result<void> GOAuthAPI::authenticate()
{
    // Checked here so the authentication method is never run without a consumer key.
    if (!m_credentials->consumerKey())
        return apiError(4, "A Consumer Key is required for use of OAuth.");
    return m_authenticationMethod->authenticate();
}

void GOAuthAPI::setSignatureScheme(std::int32_t scheme)
{
    // PlainText and RSASHA1 get their own names. Every other value, HMACSHA1 included, keeps its
    // number as the scheme but signs as HMAC-SHA1.
    switch (scheme) {
    case PlainText:
        m_signatureScheme = PlainText;
        m_credentials->setSignatureMethod("PLAINTEXT");
        break;
    case RSASHA1:
        m_signatureScheme = RSASHA1;
        m_credentials->setSignatureMethod("RSA-SHA1");
        break;
    default:
        m_signatureScheme = static_cast<SignatureScheme>(scheme);
        m_credentials->setSignatureMethod("HMAC-SHA1");
        break;
    }
}

void GOAuthAPI::discardCredentials()
{
    m_credentials->discardOAuthCredentials();
    // Clearing the store and resetting the state together makes isAuthenticated false at once.
    m_authenticationState = NotAuthenticated;
}

Result<URL> GOAuthAPI::requestURL(const std::optional<std::string>& method, const URL& url) const
{
    // A method is parsed relative to the given URL; one that does not parse gives error 5 and no
    // request.
    if (method) {
        if (auto resolved = URL::parse(*method, url))
            return *resolved;
        return apiError(5, platform::format("The method %@ names no URL", *method));
    }
    // Without a method the URL is used as it stands, but one with an empty path and no query is
    // refused with error 6.
    if (url.path().empty() && !url.query())
        return apiError(6, platform::format("Nil was passed as the method to be performed on %@", url.absoluteString()));
    return url;
}

GOAuthAPI::Loaded GOAuthAPI::load(
    GOAuthURLRequest request, GOAuthAPIRequestLoader::Completion completion, GOAuthAPIRequestLoader::Failure failure)
{
    // The loader shares this API's credential store, so tokens read from its answer land where
    // later requests and the authentication method look for them.
    auto loader = std::make_shared<GOAuthAPIRequestLoader>(m_credentials, std::move(request));
    loader->setCompletion(std::move(completion));
    loader->setFailure(std::move(failure));
    // Asynchronous: the loader keeps itself alive until its answer, and it is returned so the
    // caller may inspect it.
    loader->loadSynchronously(false);
    return loader;
}

GOAuthAPI::Loaded GOAuthAPI::performMethod(
    const std::string& method, GOAuthAPIRequestLoader::Completion completion, GOAuthAPIRequestLoader::Failure failure)
{
    // Shorthand for a GET against the base URL with no parameters.
    return performMethod_atURL_withParameters(method, m_baseURL, {}, std::move(completion), std::move(failure));
}

GOAuthAPI::Loaded GOAuthAPI::performMethod_atURL_withParameters(const std::optional<std::string>& method, const URL& url,
    const Parameters& parameters, GOAuthAPIRequestLoader::Completion completion, GOAuthAPIRequestLoader::Failure failure)
{
    return performMethod_atURL_withParameters_usingHTTPMethod(method, url, parameters, "GET", std::move(completion), std::move(failure));
}

GOAuthAPI::Loaded GOAuthAPI::performPOSTMethod_atURL_withParameters(const std::optional<std::string>& method, const URL& url,
    const Parameters& parameters, GOAuthAPIRequestLoader::Completion completion, GOAuthAPIRequestLoader::Failure failure)
{
    return performMethod_atURL_withParameters_usingHTTPMethod(method, url, parameters, "POST", std::move(completion), std::move(failure));
}

GOAuthAPI::Loaded GOAuthAPI::performMethod_atURL_withParameters_usingHTTPMethod(const std::optional<std::string>& method, const URL& url,
    const Parameters& parameters, const std::string& httpMethod, GOAuthAPIRequestLoader::Completion completion,
    GOAuthAPIRequestLoader::Failure failure)
{
    auto target = requestURL(method, url);
    // A target error is returned before any loader exists, so neither callback runs for it.
    if (!target.ok())
        return target.error();
    GOAuthURLRequest request(target.value(), GOURLRequestParameter::parametersFromDictionary(parameters));
    request.setHTTPMethod(httpMethod);
    return load(std::move(request), std::move(completion), std::move(failure));
}

GOAuthAPI::Loaded GOAuthAPI::performURLRequest(
    const platform::net::URLRequest& request, GOAuthAPIRequestLoader::Completion completion, GOAuthAPIRequestLoader::Failure failure)
{
    // The platform request is converted whole, its query pairs becoming signed parameters.
    return load(GOAuthURLRequest::initWithURLRequest(request), std::move(completion), std::move(failure));
}

Result<Data> GOAuthAPI::dataForMethod(const std::string& method)
{
    return dataForURL_andMethod_withParameters(m_baseURL, method, {});
}

Result<Data> GOAuthAPI::dataForMethod_withParameters(const std::string& method, const Parameters& parameters)
{
    return dataForURL_andMethod_withParameters(m_baseURL, method, parameters);
}

Result<Data> GOAuthAPI::dataForURL_andMethod_withParameters(
    const URL& url, const std::optional<std::string>& method, const Parameters& parameters)
{
    auto target = requestURL(method, url);
    if (!target.ok())
        return target.error();
    // No callbacks are set; the result is read back from the loader once the blocking load
    // returns.
    auto loader = std::make_shared<GOAuthAPIRequestLoader>(
        m_credentials, GOAuthURLRequest(target.value(), GOURLRequestParameter::parametersFromDictionary(parameters)));
    loader->loadSynchronously(true);
    // An error takes precedence over whatever body was received.
    if (loader->error())
        return *loader->error();
    return loader->data();
}
