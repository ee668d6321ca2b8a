/*
 * Signs and loads OAuth requests and reads their answers. GOAuthConnection requires a consumer
 * key. It adds the store's OAuth parameters to the request, signs it with the signing key and
 * method, and caps the answer body. The loader either sends synchronously, or starts a
 * BodyDownload and keeps itself alive until the download's callback. Both paths record response
 * and body before calling fail or finish. finish first runs interrogateResponse, which parses
 * "oauth..." bodies and moves the shared store between no token, request token and access token,
 * posting the notifications the authentication method observes. Only then does the completion run.
 */
#include "cloudstore/GOAuthAPIRequestLoader.h"

#include "cloudstore/GOAuthSignatureParameter.h"
#include "cloudstore/GOAuthURLHelpers.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/NotificationCenter.h"
#include "utilities/BodyDownload.h"

using platform::Data;
using platform::Error;
using namespace platform::net;

namespace {

// This file uses code 4 for missing credentials or consumer key and 5 for a download that cannot
// start.
Error loaderError(long code, std::string description)
{
    return Error(kGOAuthErrorDomain, code, { { platform::kLocalizedDescriptionKey, std::move(description) } });
}

// The pairs become the notification's user info, which observers turn back into a map.
platform::Dictionary userInfoOf(const std::map<std::string, std::string>& parameters)
{
    platform::Dictionary info;
    for (const auto& [name, value] : parameters)
        info.emplace(name, value);
    return info;
}

void post(const char* name, const std::map<std::string, std::string>& parameters)
{
    // Posted without a sender, so every observer of the name receives it.
    platform::NotificationCenter::defaultCenter().post(name, nullptr, userInfoOf(parameters));
}

}

platform::Result<URLRequest> GOAuthConnection::signedRequest(GOAuthURLRequest& request, const GOAuthCredentialConcreteStore& credentials)
{
    // Refused before anything is added, so a failed signing leaves the request unchanged.
    if (!credentials.consumerKey())
        return loaderError(4, "Unable to load, credentials contain no consumer key");
    // The caller's request is modified in place, so oauthRequest() afterwards shows the added
    // OAuth parameters.
    request.addParameters(credentials.oauthParameters());
    // A store with no signature method name signs with HMAC-SHA1.
    auto made
        = request.urlRequestSignedWithSecret_usingMethod(credentials.signingKey(), credentials.signatureMethod().value_or("HMAC-SHA1"));
    // Token answers are a few lines; the bound only keeps a hostile server from filling memory.
    if (made.ok())
        made.value().setMaximumBodyLength(kMaxAnswerBytes);
    return made;
}

URLConnection::SynchronousResult GOAuthConnection::sendSynchronousRequest_usingCredentials(
    GOAuthURLRequest& request, const GOAuthCredentialConcreteStore& credentials)
{
    auto signedURLRequest = signedRequest(request, credentials);
    // A signing failure is reported as the result's error with no response and empty data, so the
    // caller handles it like a transport failure.
    if (!signedURLRequest.ok())
        return { std::nullopt, {}, signedURLRequest.error() };
    return URLConnection::sendSynchronousRequest(*signedURLRequest);
}

GOAuthAPIRequestLoader::GOAuthAPIRequestLoader(std::shared_ptr<GOAuthCredentialConcreteStore> credentials, GOAuthURLRequest request)
    : m_credentials(std::move(credentials)),
      m_request(std::move(request))
{
}

void GOAuthAPIRequestLoader::loadSynchronously(bool synchronously)
{
    // Without credentials nothing is sent and the failure callback runs at once.
    if (!m_credentials) {
        fail(loaderError(4, "Unable to load without valid credentials"));
        return;
    }
    if (synchronously) {
        auto result = GOAuthConnection::sendSynchronousRequest_usingCredentials(m_request, *m_credentials);
        // Response and body are stored before fail or finish so callbacks and interrogateResponse
        // can read them.
        m_response.urlResponse = result.response;
        m_data = std::move(result.data);
        if (result.error)
            fail(*result.error);
        else
            finish();
        return;
    }
    auto signedURLRequest = GOAuthConnection::signedRequest(m_request, *m_credentials);
    if (!signedURLRequest.ok()) {
        fail(signedURLRequest.error());
        return;
    }
    // The callback captures only a weak pointer; if the loader is already gone when the answer
    // arrives, nothing happens.
    std::weak_ptr<GOAuthAPIRequestLoader> weak = weak_from_this();
    m_download = BodyDownload::fetch(*signedURLRequest, GOAuthConnection::kMaxAnswerBytes, [weak](BodyDownload::Answer& answer) {
        auto self = weak.lock();
        if (!self)
            return;
        // Moving the keep-alive into a local keeps the loader alive to the end of this callback
        // even if it held the last reference, and releases it afterwards.
        auto keep = std::move(self->m_keepAlive);
        // The download is dropped so the finished BodyDownload is not held by the loader any
        // longer.
        self->m_download.reset();
        self->m_response.urlResponse = std::move(answer.response);
        self->m_data = std::move(answer.body);
        if (answer.error)
            self->fail(*answer.error);
        else
            self->finish();
    });
    // When the download cannot be created, the failure is reported and no keep-alive is taken, so
    // the loader ends with its last outside owner.
    if (!m_download) {
        fail(loaderError(5, "The request cannot be loaded"));
        return;
    }
    // The loader lives until its load ends.
    m_keepAlive = shared_from_this();
}

std::string GOAuthAPIRequestLoader::responseString() const
{
    // With no response, as after a signing failure, the body is read as UTF-8.
    auto encoding = m_response.urlResponse ? responseEncoding(*m_response.urlResponse) : platform::StringEncoding::UTF8;
    auto text = platform::encoding::decode(std::span<const std::uint8_t>(m_data), encoding);
    // A body that fails to decode reads as empty, so interrogateResponse finds no OAuth text in
    // it.
    return text.ok() ? text.value() : std::string();
}

void GOAuthAPIRequestLoader::fail(const Error& error)
{
    // Stored before the callback so error() reports it there, and so the synchronous caller can
    // read it after loadSynchronously returns.
    m_error = error;
    if (m_failure)
        m_failure(*this, error);
}

void GOAuthAPIRequestLoader::finish()
{
    // The answer is read first, so the completion already sees oauthResponse's parameters and any
    // token stored in the credentials.
    interrogateResponse();
    if (m_completion)
        m_completion(*this, m_data);
}

void GOAuthAPIRequestLoader::interrogateResponse()
{
    const std::string text = responseString();
    // A body such as "oauth_token=A&oauth_token_secret=S" is parsed into pairs; any other body
    // leaves oauthParameters empty.
    if (text.size() > 5 && text.starts_with("oauth"))
        m_response.oauthParameters = GOURLRequestParameter::parameterDictionaryFromString(text);
    const auto& parameters = m_response.oauthParameters;
    auto& store = *m_credentials;
    // No response counts as status 0, so only the body can mark a problem then.
    const int status = m_response.urlResponse ? m_response.urlResponse->statusCode() : 0;

    // A 401 or a body starting with "oauth_problem" followed by more text is a problem answer; it
    // never stores tokens and returns after its notifications.
    if (status == 401 || (text.size() > 13 && text.starts_with("oauth_problem"))) {
        auto problem = parameters.find("oauth_problem");
        // On "token_rejected", a lone request token is erased and reported as rejected; a lone
        // access token is reported but kept. When both or neither are held, no rejection is
        // posted.
        if (problem != parameters.end() && problem->second == "token_rejected") {
            if (store.requestToken() && !store.accessToken()) {
                store.setRequestToken(std::nullopt);
                store.setRequestTokenSecret(std::nullopt);
                post(kGOAuthNotificationRequestTokenRejected, parameters);
            } else if (store.accessToken() && !store.requestToken()) {
                post(kGOAuthNotificationAccessTokenRejected, parameters);
            }
        }
        // The general error notice follows any rejection notice whenever the answer names a
        // problem, even without "token_rejected".
        if (problem != parameters.end())
            post(kGOAuthNotificationErrorHasOccurred, parameters);
        return;
    }
    // Token answers need a body starting with "oauth_token" and a parsed oauth_token pair;
    // anything else changes nothing.
    if (text.size() <= 11 || !text.starts_with("oauth_token") || !parameters.contains("oauth_token"))
        return;
    // A missing secret is stored as nullopt rather than keeping the old one.
    auto secret = parameters.contains("oauth_token_secret") ? std::optional(parameters.at("oauth_token_secret")) : std::nullopt;
    const bool hasRequest = store.requestToken().has_value();
    const bool hasAccess = store.accessToken().has_value();
    // Neither token held stores a request token; request only exchanges it for an access token;
    // access only refreshes it. Holding both stores and posts nothing. For example, with request
    // token "r" held, "oauth_token=A&oauth_token_secret=S" clears "r", stores A and S and posts
    // AccessTokenReceived.
    if (!hasRequest && !hasAccess) {
        store.setRequestToken(parameters.at("oauth_token"));
        store.setRequestTokenSecret(secret);
        post(kGOAuthNotificationRequestTokenReceived, parameters);
    } else if (hasRequest && !hasAccess) {
        store.setRequestToken(std::nullopt);
        store.setRequestTokenSecret(std::nullopt);
        store.setAccessToken(parameters.at("oauth_token"));
        store.setAccessTokenSecret(secret);
        post(kGOAuthNotificationAccessTokenReceived, parameters);
    } else if (hasAccess && !hasRequest) {
        store.setAccessToken(parameters.at("oauth_token"));
        store.setAccessTokenSecret(secret);
        post(kGOAuthNotificationAccessTokenRefreshed, parameters);
    }
}
