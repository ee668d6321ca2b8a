/*
 * Passes both delegate calls on unchanged: the indicator to the shared application object, and
 * each login request to NetAuthenticationDialog.
 */
#include "httpui/NetApplicationInterface.h"

#include "httpui/NetAuthenticationDialog.h"
#include "platform/ui/Application.h"

void NetApplicationInterface::setNetworkActivityIndicatorVisible(bool visible)
{
    platform::Application::shared().setNetworkActivityIndicatorVisible(visible);
}

void NetApplicationInterface::presentAuthenticationDialogForRequest(const std::shared_ptr<NetHTTPRequest>& request)
{
    NetAuthenticationDialog::presentAuthenticationDialogForRequest(request);
}
