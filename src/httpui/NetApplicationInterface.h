#pragma once

// The application's side of what the HTTP client shows: the application object's network
// activity indicator and the client's login dialog (NetAuthenticationDialog). The main
// screen controller installs one at construction (NetHTTPRequest::setInterfaceDelegate).

#include "http/NetInterfaceDelegate.h"

class NetApplicationInterface final : public NetInterfaceDelegate {
public:
    void setNetworkActivityIndicatorVisible(bool visible) override;
    void presentAuthenticationDialogForRequest(const std::shared_ptr<NetHTTPRequest>& request) override;
};
