/*
 * Implements the request and log-in steps shared by the password sharers. startRequest builds an
 * SHRRequest whose callback holds the sharer and passes the finished request to the given handler.
 * startLogin first shows the indicator and records the form as pending. finishLogin and finishSend
 * turn a finished request into a log-in result or a send report. A request that got no response at
 * all counts as a network failure, reported with the connection's error.
 */
#include "sharing/SHRPasswordSharer.h"

#include "platform/net/NetErrors.h"
#include "sharing/SHR.h"
#include "sharing/SHRActivityIndicator.h"
#include "sharing/SHRFormController.h"
#include "sharing/SHRRequest.h"

using namespace platform;

void SHRPasswordSharer::startRequest(
    const std::optional<net::URL>& url, std::optional<std::string> params, Handler handler, std::optional<net::HTTPHeaders> headers)
{
    // The request holds the sharer until it has reported.
    auto self = sharedAs<SHRPasswordSharer>();
    // Any params, even an empty string, make this a POST; SHRRequest applies the method only when
    // there is a body.
    std::string method = params ? "POST" : "GET";
    // A service without a host gets a request to nowhere, which fails like a bad URL.
    net::URL target = url.value_or(net::URL());
    // The new request replaces any earlier one held in `request`. The lambda's copy of `self`
    // keeps the sharer alive for as long as the request keeps its callback.
    request = std::make_shared<SHRRequest>(
        target, std::move(params), [self, handler = std::move(handler)](SHRRequest& finished) { handler(*self, finished); }, method);
    // Headers must be set before start(), which copies them into the platform request.
    if (headers)
        request->setHeaderFields(std::move(*headers));
    request->start();
}

void SHRPasswordSharer::startLogin(SHRFormController& form, const std::optional<net::URL>& url, std::optional<std::string> params,
    Handler handler, std::optional<net::HTTPHeaders> headers)
{
    if (!quiet)
        SHRActivityIndicator::currentIndicator().displayActivity(shrLocalizedFormat("Logging In..."));
    // Held until loginSucceeded saves it or loginFailed drops it.
    pendingForm = form.sharedAs<SHRFormController>();
    startRequest(url, std::move(params), std::move(handler), std::move(headers));
}

void SHRPasswordSharer::loginSucceeded()
{
    SHRActivityIndicator::currentIndicator().hide();
    // Moving it out clears pendingForm before the save, so the sharer no longer holds the form
    // afterwards.
    if (auto form = std::move(pendingForm))
        form->saveForm();
}

void SHRPasswordSharer::loginFailed(const std::string& message)
{
    // The form stays open and keeps this sharer; the next try makes it pending again.
    pendingForm.reset();
    SHRActivityIndicator::currentIndicator().hide();
    showAlert(shrLocalizedFormat("Login Error"), message);
}

void SHRPasswordSharer::finishLogin(SHRRequest& finished, int refusalStatus, const std::string& refusedText, const std::string& otherText)
{
    // The network check comes before the status comparison because a request without a response
    // reports status 0.
    if (finished.success())
        loginSucceeded();
    else if (failedOnNetwork(finished))
        loginFailed(networkError(finished).localizedDescription());
    else if (finished.statusCode() == refusalStatus)
        loginFailed(refusedText);
    else
        loginFailed(otherText);
}

void SHRPasswordSharer::finishSend(SHRRequest& finished, int refusalStatus, const std::string& refusedText, const std::string& otherText)
{
    // A transfer cut off after its response arrived has a response, so it is not a network failure
    // here; it falls through to the status checks.
    if (finished.success())
        sendDidFinish();
    else if (failedOnNetwork(finished))
        sendDidFailWithError(networkError(finished));
    else if (finished.statusCode() == refusalStatus)
        sendDidFailWithError_shouldRelogin(SHR::error(refusedText), true);
    else if (finished.statusCode() == 500)
        sendDidFailWithError(SHR::error(shrLocalizedFormat("The service encountered an error. Please try again later.")));
    else
        sendDidFailWithError(SHR::error(otherText));
}

std::string SHRPasswordSharer::formValue(SHRFormController& form, const std::string& key)
{
    auto values = form.formValues();
    auto found = values.find(key);
    // A missing key or a non-string value both give the empty string.
    return found != values.end() && found->second.isString() ? found->second.asString() : std::string();
}

std::string SHRPasswordSharer::storedValue(const std::string& key) const
{
    return getAuthValueForKey(key).value_or(std::string());
}

bool SHRPasswordSharer::failedOnNetwork(const SHRRequest& request)
{
    return !request.response().has_value();
}

Error SHRPasswordSharer::networkError(const SHRRequest& request)
{
    // When the connection kept no error of its own, a cannot-connect error naming the request's
    // URL stands in.
    return request.error().value_or(net::urlError(net::URLErrorCannotConnectToHost, request.url().absoluteString()));
}
