/*
 * Shares links to the bookmark board. The log-in is a POST with an empty body to /v1/posts/get,
 * sent with a Basic header built from the form's fields. A send is a GET to /v1/posts/add, with
 * every value percent-encoded into the query and a header built from the stored credentials. A
 * send counts as done only when the answer's body contains "done" in quotes.
 */
#include "sharing/SHRPinboard.h"

#include "http/NetHTTPRequest.h"
#include "sharing/SHR.h"
#include "sharing/SHRBookmarkFormFields.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRRequest.h"
#include "sharing/SHRServiceSettings.h"

using namespace platform;

namespace {

bool isRefusal(SHRRequest& request)
{
    // A refusal is either status 401 or a body equal, as a whole, to the localized "401 Forbidden"
    // text.
    return request.getResult() == shrLocalizedFormat("401 Forbidden") || request.statusCode() == 401;
}

}

std::vector<std::string> SHRPinboard::missingSettings() const
{
    // Only the host is required; the signup site is used just for the caption.
    return shrServiceMissingSettings(kSHRBookmarkBoardService, { "host" });
}

std::optional<std::string> SHRPinboard::authorizationFormCaption() const
{
    return shrLocalizedFormat("Create an account at %@", shrServiceSetting(kSHRBookmarkBoardService, "signup_site"));
}

std::optional<std::vector<SHRFormFieldSettings>> SHRPinboard::shareFormFieldsForType(int type) const
{
    if (type != SHRShareTypeURL)
        return std::nullopt;
    return shrBookmarkFormFields(*item);
}

net::HTTPHeaders SHRPinboard::basicAuthorization(const std::string& user, const std::string& password)
{
    // For example, "ann" and "pw" give "ann:pw", whose base64 form follows "Basic ".
    std::string pair = user + ":" + password;
    net::HTTPHeaders headers;
    headers.set("Authorization", "Basic " + NetHTTPRequest::base64forData(Data(pair.begin(), pair.end())));
    return headers;
}

void SHRPinboard::authorizationFormValidate(SHRFormController& form)
{
    // An empty body: the log-in is a POST that only asks whether the credentials work.
    startLogin(
        form, shrServiceURL(kSHRBookmarkBoardService, "host", "/v1/posts/get"), std::string(),
        [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRPinboard&>(self).authFinished(finished); },
        basicAuthorization(formValue(form, "username"), formValue(form, "password")));
}

void SHRPinboard::authFinished(SHRRequest& finished)
{
    // Only an answer that accepts the credentials stores them: a refusal or a network
    // failure leaves the form open.
    if (failedOnNetwork(finished)) {
        // Network first, then refusal, then any other non-success; each leaves the form open
        // through loginFailed.
        loginFailed(networkError(finished).localizedDescription());
        return;
    }
    if (isRefusal(finished)) {
        loginFailed(shrLocalizedFormat("Could not authenticate you. Please relogin."));
        return;
    }
    if (!finished.success()) {
        loginFailed(shrLocalizedFormat("The service encountered an error. Please try again later."));
        return;
    }
    loginSucceeded();
}

bool SHRPinboard::handleResponse(SHRRequest& finished)
{
    if (isRefusal(finished)) {
        // The relogin report is made here, so the caller must stop on false and report nothing
        // more.
        sendDidFailShouldRelogin();
        return false;
    }
    return true;
}

bool SHRPinboard::send()
{
    if (!validateItem())
        return false;
    // Each value is percent-encoded so that an "&" or "=" in a title or tag cannot split the
    // query; "shared" becomes yes or no.
    std::string path = format("/v1/posts/add?url=%@&description=%@&tags=%@&extended=%@&shared=%@",
        shrPercentEncodeURL(item->url->absoluteString()), shrPercentEncodeString(item->title), shrPercentEncodeString(item->tags),
        shrPercentEncodeString(item->itemText), item->customBoolForSwitchKey("shared") ? "yes" : "no");
    // No params, so this is a GET with an empty body.
    startRequest(
        shrServiceURL(kSHRBookmarkBoardService, "host", path), std::nullopt,
        [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRPinboard&>(self).sendFinished(finished); },
        basicAuthorization(storedValue("username"), storedValue("password")));
    sendDidStart();
    return true;
}

void SHRPinboard::sendFinished(SHRRequest& finished)
{
    // Checked before handleResponse, since a request without a response has status 0 and an empty
    // body.
    if (failedOnNetwork(finished)) {
        sendDidFailWithError(networkError(finished));
        return;
    }
    if (!handleResponse(finished))
        return;
    // A 200 or 201 whose body lacks "done" in quotes still fails, with the generic saving error.
    if (finished.success() && finished.getResult().find("\"done\"") != std::string::npos)
        sendDidFinish();
    else
        sendDidFailWithError(SHR::error(shrLocalizedFormat("There was an error saving to Pinboard")));
}
