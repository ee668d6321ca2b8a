/*
 * Sets up the OAuth sharer for the bookmark service from service settings and sends one link as a
 * bookmark. The constructor reads the keys, the callback and the login host's token endpoints. The
 * token hooks add the callback to the request-token call and, on the access-token call, either the
 * verifier or, during a refresh, the session handle. send builds a GET with the item's fields and
 * starts the fetch; the ticket callbacks read the reply text to finish, refresh and retry, ask for
 * a new login, or fail.
 */
#include "sharing/SHRDelicious.h"

#include "platform/foundation/PercentEscape.h"
#include "sharing/OCMutableURLRequest.h"
#include "sharing/OCServiceTicket.h"
#include "sharing/OCSignatureProvider.h"
#include "sharing/SHR.h"
#include "sharing/SHRBookmarkFormFields.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRServiceSettings.h"

using namespace platform;

SHRDelicious::SHRDelicious()
{
    m_consumerKey = shrServiceSetting(kSHRBookmarksService, "consumer_key");
    m_secretKey = shrServiceSetting(kSHRBookmarksService, "consumer_secret");
    // If the callback setting does not parse, m_authorizeCallbackURL stays empty and
    // tokenRequestModifyRequest adds no oauth_callback.
    m_authorizeCallbackURL = net::URL::parse(shrServiceSetting(kSHRBookmarksService, "callback"));
    m_authorizeURL = shrServiceURL(kSHRBookmarksService, "login_host", "/oauth/v2/request_auth");
    m_requestURL = shrServiceURL(kSHRBookmarksService, "login_host", "/oauth/v2/get_request_token");
    m_accessURL = shrServiceURL(kSHRBookmarksService, "login_host", "/oauth/v2/get_token");
    // The token calls use this provider; send passes nullptr as the provider for the bookmark
    // call.
    m_signatureProvider = std::make_shared<OCPlaintextSignatureProvider>();
}

std::vector<std::string> SHRDelicious::missingSettings() const
{
    // Only these three settings are checked; consumer_key and consumer_secret are not in the list.
    return shrServiceMissingSettings(kSHRBookmarksService, { "login_host", "api_host", "callback" });
}

void SHRDelicious::tokenRequestModifyRequest(OCMutableURLRequest& request)
{
    if (m_authorizeCallbackURL)
        request.setOAuthParameterName_withValue("oauth_callback", m_authorizeCallbackURL->absoluteString());
}

void SHRDelicious::tokenAccessModifyRequest(OCMutableURLRequest& request)
{
    // A first login sends the oauth_verifier from the authorize reply, or an empty one when the
    // reply had none; a refresh sends the current token's session handle instead, if it has one.
    if (pendingAction != SHRPendingAction::SendAfterRefresh) {
        auto verifier = m_authorizeResponseQueryVars.find("oauth_verifier");
        request.setOAuthParameterName_withValue(
            "oauth_verifier", verifier == m_authorizeResponseQueryVars.end() ? std::string() : verifier->second);
        return;
    }
    if (m_accessToken && m_accessToken->sessionHandle)
        request.setOAuthParameterName_withValue("oauth_session_handle", *m_accessToken->sessionHandle);
}

std::optional<std::vector<SHRFormFieldSettings>> SHRDelicious::shareFormFieldsForType(int type) const
{
    // Only links get a form; any other type gets no value.
    if (type != SHRShareTypeURL)
        return std::nullopt;
    // Needs `item` to be set; the fields start from its title, tags and text.
    return shrBookmarkFormFields(*item);
}

bool SHRDelicious::send()
{
    // A failed validation or a missing api_host ends the share here with false and no callbacks.
    if (!validateItem())
        return false;
    auto url = shrServiceURL(kSHRBookmarksService, "api_host", "/v2/posts/add");
    if (!url)
        return false;
    auto request
        = OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(*url, m_consumer, m_accessToken, std::nullopt, nullptr);
    // The bookmark's data travels as query parameters of a GET.
    request->setHTTPMethod("GET");
    const std::string& address = item->url->absoluteString();
    // "shared" is "yes" only when the form's switch is on; the url is percent-unescaped when that
    // works and sent as is otherwise, e.g. "a%20b" goes as "a b".
    request->setParameters({
        OCRequestParameter("description", shrStringOrEmpty(item->title)),
        OCRequestParameter("extended", shrStringOrEmpty(item->itemText)),
        OCRequestParameter("shared", item->customBoolForSwitchKey("shared") ? "yes" : "no"),
        OCRequestParameter("tags", shrStringOrEmpty(item->tags)),
        OCRequestParameter("url", unescape(address).value_or(address)),
    });
    fetch(
        request, [this](OCServiceTicket& ticket, const Data& data) { sendTicket_didFinishWithData(ticket, data); },
        [this](OCServiceTicket& ticket, const std::optional<Error>& error) { sendTicket_didFailWithError(ticket, error); });
    // sendDidStart is reported once the fetch has been started.
    sendDidStart();
    return true;
}

void SHRDelicious::sendTicket_didFinishWithData(OCServiceTicket& ticket, const Data& data)
{
    std::string text(data.begin(), data.end());
    // Success needs both a succeeded ticket and the quoted word "done" in the body; a succeeded
    // reply without it goes on to the checks below.
    if (ticket.didSucceed && text.find("\"done\"") != std::string::npos) {
        pendingAction = SHRPendingAction::None;
        sendDidFinish();
        return;
    }
    // token_expired is looked for in any reply, succeeded or not.
    if (text.find("token_expired") != std::string::npos) {
        // Once per share: a token that expires again right after its refresh is refused.
        if (pendingAction != SHRPendingAction::SendAfterRefresh) {
            // The first expiry in a share starts a token refresh and returns without reporting any
            // result.
            refreshToken();
            return;
        }
        // pendingAction is cleared before each final report so the next share starts from None.
        pendingAction = SHRPendingAction::None;
        sendDidFailShouldRelogin();
        return;
    }
    pendingAction = SHRPendingAction::None;
    sendDidFailWithError(SHR::error(shrLocalizedFormat("There was a problem saving to Delicious.")));
}

void SHRDelicious::sendTicket_didFailWithError(OCServiceTicket&, const std::optional<Error>& error)
{
    pendingAction = SHRPendingAction::None;
    // A failure that comes without an error value gets the generic saving message.
    sendDidFailWithError(error.value_or(SHR::error(shrLocalizedFormat("There was a problem saving to Delicious."))));
}
