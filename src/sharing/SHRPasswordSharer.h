#pragma once

// SHRPasswordSharer: what the sharers that log in with a user name (or e-mail) and a
// password share: the log-in check that keeps the login form pending until the service
// has answered, and service requests that keep the sharer alive until they report. A
// request that failed on the network is told apart from one the service refused: its
// alert or report carries the network's error instead of the service's refusal.

#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"
#include "sharing/SHR.h"
#include "sharing/SHRSharer.h"

#include <functional>
#include <optional>
#include <string>

class SHRRequest;

class SHRPasswordSharer : public SHRSharer {
protected:
    using Handler = std::function<void(SHRPasswordSharer&, SHRRequest&)>;

    // Starts a service request whose answer goes to `handler` (a POST with a body when
    // `params` are given, a GET otherwise). A service without a configured host fails
    // at once through the handler, as a request that could not be made.
    void startRequest(const std::optional<platform::net::URL>& url, std::optional<std::string> params, Handler handler,
        std::optional<platform::net::HTTPHeaders> headers = std::nullopt);
    // The log-in check: "Logging In..." unless quiet, the form kept as the pending form.
    void startLogin(SHRFormController& form, const std::optional<platform::net::URL>& url, std::optional<std::string> params,
        Handler handler, std::optional<platform::net::HTTPHeaders> headers = std::nullopt);
    // Hides the display and saves the pending form (which stores the credentials).
    void loginSucceeded();
    // Hides the display and shows "Login Error" with the message; the form stays open.
    void loginFailed(const std::string& message);
    // The log-in answer of a service that refuses credentials with one status: saved on
    // success, else the network's error, the refusal's text or the other failure's text.
    void finishLogin(SHRRequest& request, int refusalStatus, const std::string& refusedText, const std::string& otherText);
    // The send answer of such a service: finished on success, else failed with the
    // network's error; the refusal asks for a new log-in; status 500 and every other
    // failure fail with their texts.
    void finishSend(SHRRequest& request, int refusalStatus, const std::string& refusedText, const std::string& otherText);

    // The value of a form field of the first section, or the empty text.
    static std::string formValue(SHRFormController& form, const std::string& key);
    // The stored credential, or the empty text.
    std::string storedValue(const std::string& key) const;
    // Whether the request ended without an answer from the service (a network failure).
    static bool failedOnNetwork(const SHRRequest& request);
    static platform::Error networkError(const SHRRequest& request);
};
