/*
 * Runs the three OAuth 1.0a steps for a sharer. tokenRequest posts a signed request for a request
 * token, and tokenAuthorize opens the OAuth web view on the authorise address. The view's answer
 * leads to tokenAccess, which trades the request token for an access token; storeAccessToken then
 * saves that token under three auth keys of the sharer. Every network step goes through fetch,
 * which keeps a single fetcher in m_fetcher and routes its success or failure to the matching
 * ticket callback. refreshToken reruns the access step with the stored access token and sets the
 * pending action, so the access handlers either resend the share or end it. logout removes the
 * saved token and the cookies of the authorise address.
 */
#include "sharing/SHROAuthSharer.h"

#include "platform/net/CookieJar.h"
#include "sharing/OCAsynchronousDataFetcher.h"
#include "sharing/OCMutableURLRequest.h"
#include "sharing/OCRequestParameter.h"
#include "sharing/OCSignatureProvider.h"
#include "sharing/SHR.h"
#include "sharing/SHRActivityIndicator.h"

using namespace platform;
using platform::net::URL;

namespace {

// Keys under which the access token's parts are saved for each sharer; restoreAccessToken,
// storeAccessToken and deleteStoredAccessToken must all use these same three.
constexpr const char* kAccessKey = "accessKey";
constexpr const char* kAccessSecret = "accessSecret";
constexpr const char* kSessionHandle = "sessionHandle";

// The response body as text, byte for byte, for OCToken::initWithHTTPResponseBody to parse.
std::string bodyText(const Data& data)
{
    return std::string(data.begin(), data.end());
}

}

std::string SHROAuthSharer::descriptionOr(const std::optional<Error>& error, const std::string& fallback)
{
    // An error whose description is empty counts as no error, so an alert never shows a blank
    // message.
    if (error && !error->localizedDescription().empty())
        return error->localizedDescription();
    return fallback;
}

// The consumer is rebuilt on every call, even when a token is already in memory. A token loaded
// from storage needs both key and secret; the session handle is copied only when it was stored.
// When either part is missing this returns false and leaves m_accessToken empty.
bool SHROAuthSharer::restoreAccessToken()
{
    m_consumer = OCConsumer { m_consumerKey, m_secretKey };
    if (m_accessToken)
        return true;
    auto key = getAuthValueForKey(kAccessKey);
    auto secret = getAuthValueForKey(kAccessSecret);
    if (!key || !secret)
        return false;
    m_accessToken = OCToken::initWithKey_secret(*key, *secret);
    if (auto handle = getAuthValueForKey(kSessionHandle))
        m_accessToken->sessionHandle = *handle;
    return true;
}

// Each lambda captures a shared pointer to the sharer, which keeps it alive until the fetcher
// reports. m_fetcher is reset before the caller's callback runs, because that callback may start a
// new fetch and replace it.
void SHROAuthSharer::fetch(std::shared_ptr<OCMutableURLRequest> request, std::function<void(OCServiceTicket&, const Data&)> finished,
    std::function<void(OCServiceTicket&, const std::optional<Error>&)> failed)
{
    // The fetcher holds the sharer through its callbacks until it reports.
    auto self = sharedAs<SHROAuthSharer>();
    m_fetcher = OCAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        std::move(request),
        [self, finished = std::move(finished)](OCServiceTicket& ticket, const Data& data) {
            self->m_fetcher.reset();
            finished(ticket, data);
        },
        [self, failed = std::move(failed)](OCServiceTicket& ticket, const std::optional<Error>& error) {
            self->m_fetcher.reset();
            failed(ticket, error);
        });
    // The local copy keeps the fetcher alive through start(), even if a callback clears m_fetcher
    // during the call.
    auto fetcher = m_fetcher;
    fetcher->start();
}

// MARK: Request token

void SHROAuthSharer::tokenRequest()
{
    SHRActivityIndicator::currentIndicator().displayActivity(shrLocalizedFormat("Connecting..."));
    m_consumer = OCConsumer { m_consumerKey, m_secretKey };
    // Without a request address the failure handler runs with an empty ticket; it hides the
    // spinner that was just shown and raises the alert.
    if (!m_requestURL) {
        OCServiceTicket ticket;
        tokenRequestTicket_didFailWithError(
            ticket, SHR::error(shrLocalizedFormat("There was a problem requesting authorization from %@", sharerTitle())));
        return;
    }
    // The request-token step is signed with the consumer alone: no token and no realm.
    auto request = OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(
        *m_requestURL, m_consumer, std::nullopt, std::nullopt, m_signatureProvider);
    request->setHTTPMethod("POST");
    // Subclasses adjust the request here, after the method is set and before it is sent.
    tokenRequestModifyRequest(*request);
    // The callbacks capture this as a raw pointer; fetch's own capture of the sharer keeps the
    // object alive until they run.
    fetch(
        request, [this](OCServiceTicket& ticket, const Data& data) { tokenRequestTicket_didFinishWithData(ticket, data); },
        [this](OCServiceTicket& ticket, const std::optional<Error>& error) { tokenRequestTicket_didFailWithError(ticket, error); });
}

void SHROAuthSharer::tokenRequestTicket_didFinishWithData(OCServiceTicket& ticket, const Data& data)
{
    SHRActivityIndicator::currentIndicator().hide();
    // A request token needs only a non-empty key. A successful answer without one is handled like
    // a failed request.
    if (ticket.didSucceed) {
        auto token = OCToken::initWithHTTPResponseBody(bodyText(data));
        if (token.key && !token.key->empty()) {
            m_requestToken = std::move(token);
            tokenAuthorize();
            return;
        }
    }
    tokenRequestTicket_didFailWithError(
        ticket, SHR::error(shrLocalizedFormat("There was a problem requesting authorization from %@", sharerTitle())));
}

void SHROAuthSharer::tokenRequestTicket_didFailWithError(OCServiceTicket&, const std::optional<Error>& error)
{
    SHRActivityIndicator::currentIndicator().hide();
    showAlert(shrLocalizedFormat("Request Error"), descriptionOr(error, shrLocalizedFormat("There was an error while sharing")));
}

// MARK: Authorisation

void SHROAuthSharer::tokenAuthorize()
{
    // With no authorise address or no request token this returns silently, without an alert.
    if (!m_authorizeURL || !m_requestToken)
        return;
    // The request token's key is percent-encoded and appended as the oauth_token query parameter
    // of the authorise address.
    auto address = URL::parse(
        format("%@?oauth_token=%@", m_authorizeURL->absoluteString(), ocURLEncodedString(m_requestToken->key.value_or(std::string()))));
    // The sharer becomes the view's delegate, so the view's outcome comes back to the two
    // SHROAuthView callbacks below. An address that doesn't parse, or a view that can't be built,
    // ends in an alert.
    auto view = address ? SHROAuthView::initWithURL_delegate(*address, sharedAs<SHROAuthSharer>()) : nullptr;
    if (!view) {
        showAlert(shrLocalizedFormat("Authorize Error"), shrLocalizedFormat("There was an error while authorizing"));
        return;
    }
    SHR::currentHelper().showViewController(view);
}

void SHROAuthSharer::tokenAuthorizeView_didFinishWithSuccess_queryParams_error(
    SHROAuthView&, bool success, const std::optional<std::map<std::string, std::string>>& queryParams, const std::optional<Error>& error)
{
    // The view is hidden first, whatever the outcome.
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    if (success) {
        // The answer must be about the token this sharer asked to have authorised.
        auto parameters = queryParams.value_or(std::map<std::string, std::string>());
        auto token = parameters.find("oauth_token");
        // The answer's oauth_token must equal the requested token's key; a missing token on either
        // side, or a mismatch, falls through to the alert. The whole query is kept in
        // m_authorizeResponseQueryVars for the access step.
        if (m_requestToken && token != parameters.end() && token->second == m_requestToken->key) {
            m_authorizeResponseQueryVars = std::move(parameters);
            tokenAccess();
            return;
        }
    }
    // When the view reported success but the token check failed, no view error is passed on and
    // the generic text is shown.
    showAlert(shrLocalizedFormat("Authorize Error"),
        descriptionOr(success ? std::nullopt : error, shrLocalizedFormat("There was an error while authorizing")));
}

void SHROAuthSharer::tokenAuthorizeCancelledView(SHROAuthView&)
{
    // Cancelling only hides the view: no alert is shown, and the request token is left as it was.
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

// MARK: Access token

void SHROAuthSharer::tokenAccess(bool refresh)
{
    // A refresh runs behind a share already in progress, so no new spinner is shown. The finish
    // and fail handlers still call hide.
    if (!refresh)
        SHRActivityIndicator::currentIndicator().displayActivity(shrLocalizedFormat("Authenticating..."));
    if (!m_accessURL) {
        OCServiceTicket ticket;
        tokenAccessTicket_didFailWithError(
            ticket, SHR::error(shrLocalizedFormat("There was a problem requesting access from %@", sharerTitle())));
        return;
    }
    // The access step signs with the request token, or with the stored access token when
    // refreshing.
    auto request = OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(
        *m_accessURL, m_consumer, refresh ? m_accessToken : m_requestToken, std::nullopt, m_signatureProvider);
    request->setHTTPMethod("POST");
    tokenAccessModifyRequest(*request);
    fetch(
        request, [this](OCServiceTicket& ticket, const Data& data) { tokenAccessTicket_didFinishWithData(ticket, data); },
        [this](OCServiceTicket& ticket, const std::optional<Error>& error) { tokenAccessTicket_didFailWithError(ticket, error); });
}

void SHROAuthSharer::tokenAccessTicket_didFinishWithData(OCServiceTicket& ticket, const Data& data)
{
    SHRActivityIndicator::currentIndicator().hide();
    if (ticket.didSucceed) {
        auto token = OCToken::initWithHTTPResponseBody(bodyText(data));
        // An access token needs both key and secret, whereas a request token needs only a key.
        if (token.key && token.secret) {
            m_accessToken = std::move(token);
            // The token is saved before the pending action runs, so a share resent after a refresh
            // uses the new token.
            storeAccessToken();
            tryPendingAction();
            return;
        }
    }
    // A refresh that gets an answer without a usable token ends the share with a request to log in
    // again, not with an alert.
    if (pendingAction == SHRPendingAction::SendAfterRefresh) {
        // The share in flight ends here: the service no longer accepts the stored token.
        pendingAction = SHRPendingAction::None;
        sendDidFailShouldRelogin();
        return;
    }
    tokenAccessTicket_didFailWithError(
        ticket, SHR::error(shrLocalizedFormat("There was a problem requesting access from %@", sharerTitle())));
}

void SHROAuthSharer::tokenAccessTicket_didFailWithError(OCServiceTicket&, const std::optional<Error>& error)
{
    SHRActivityIndicator::currentIndicator().hide();
    if (pendingAction == SHRPendingAction::SendAfterRefresh) {
        // The share in flight ends with the network's error, not with a new login.
        pendingAction = SHRPendingAction::None;
        sendDidFailWithError(error.value_or(SHR::error(shrLocalizedFormat("There was an error while sharing"))));
        return;
    }
    showAlert(shrLocalizedFormat("Access Error"), descriptionOr(error, shrLocalizedFormat("There was an error while sharing")));
}

// MARK: Stored token

void SHROAuthSharer::storeAccessToken()
{
    // Each part is written only when present, so a token without a session handle leaves any
    // previously stored handle in place.
    if (!m_accessToken)
        return;
    if (m_accessToken->key)
        SHR::setAuthValue_forKey_forSharer(*m_accessToken->key, kAccessKey, sharerId());
    if (m_accessToken->secret)
        SHR::setAuthValue_forKey_forSharer(*m_accessToken->secret, kAccessSecret, sharerId());
    if (m_accessToken->sessionHandle)
        SHR::setAuthValue_forKey_forSharer(*m_accessToken->sessionHandle, kSessionHandle, sharerId());
}

void SHROAuthSharer::refreshToken()
{
    // The flag must be set before tokenAccess, because its handlers read it to choose between
    // resending the share and ending it.
    pendingAction = SHRPendingAction::SendAfterRefresh;
    tokenAccess(true);
}

void SHROAuthSharer::tryPendingAction()
{
    // After a refresh the share is resent here instead of going through the base class's
    // pending-action handling.
    if (pendingAction == SHRPendingAction::SendAfterRefresh) {
        tryToSend();
        return;
    }
    SHRSharer::tryPendingAction();
}

void SHROAuthSharer::deleteStoredAccessToken()
{
    SHR::removeAuthValueForKey_forSharer(kAccessKey, sharerId());
    SHR::removeAuthValueForKey_forSharer(kAccessSecret, sharerId());
    SHR::removeAuthValueForKey_forSharer(kSessionHandle, sharerId());
}

void SHROAuthSharer::logout()
{
    // Both the stored and the in-memory token are dropped, so isAuthorized returns false until the
    // OAuth steps run again.
    deleteStoredAccessToken();
    m_accessToken.reset();
    // The service's web login is forgotten as well.
    if (m_authorizeURL) {
        // Deleting the cookies of the authorise address makes the web view ask for the service's
        // login again next time.
        auto& jar = net::CookieJar::shared();
        for (auto& cookie : jar.cookiesForURL(*m_authorizeURL))
            jar.deleteCookie(cookie);
    }
}
