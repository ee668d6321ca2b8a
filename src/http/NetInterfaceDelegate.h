#pragma once

// What the HTTP client shows a person goes through this delegate, which the application
// supplies (NetHTTPRequest::setInterfaceDelegate): the status bar's network activity
// indicator and the login dialog a challenge may need. The client itself draws nothing.
// Without a delegate the indicator stays as it is and a request that would show the
// dialog fails as if it could not, with code 3. Every call comes on the main thread.

#include <memory>

class NetHTTPRequest;

class NetInterfaceDelegate {
public:
    virtual ~NetInterfaceDelegate() = default;

    virtual void setNetworkActivityIndicatorVisible(bool visible) = 0;
    // The request waits for credentials: the answer resumes it with
    // retryUsingSuppliedCredentials() or ends it with cancelAuthentication().
    virtual void presentAuthenticationDialogForRequest(const std::shared_ptr<NetHTTPRequest>& request) = 0;
};
