/*
 * Signs a request, sends it synchronously and calls one of the two callbacks.
 */
#include "sharing/OCDataFetcher.h"

#include "platform/net/URLConnection.h"
#include "sharing/OCMutableURLRequest.h"

void OCDataFetcher::fetchDataWithRequest_delegate_didFinishSelector_didFailSelector(
    const std::shared_ptr<OCMutableURLRequest>& request, const Finished& didFinish, const Failed& didFail)
{
    request->prepare();
    auto result = platform::net::URLConnection::sendSynchronousRequest(request->urlRequest());
    // The finish callback needs both a response and no error; on failure the error passed on may
    // be empty when only the response was missing.
    if (result.response && !result.error) {
        OCServiceTicket ticket { request, result.response, result.response->statusCode() < 400 };
        if (didFinish)
            didFinish(ticket, result.data);
        return;
    }
    OCServiceTicket ticket { request, result.response, false };
    if (didFail)
        didFail(ticket, result.error);
}
