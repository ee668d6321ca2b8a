#pragma once

// The messages a request sends about itself. Both protocols are optional message by
// message: a delegate says which messages it implements (respondsToSelector /
// respondsTo), and the request sends only those, so "does not implement" stays apart
// from "implements and does nothing". Every message arrives on the main thread.

#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

#include <cstdint>
#include <string_view>
#include <variant>

class NetHTTPRequest;

// The names of the delegate messages; a request's selectors hold one of these, or a
// name the owner chose for its own delegate.
namespace NetSelector {
inline constexpr const char* requestStarted = "requestStarted:";
inline constexpr const char* didReceiveResponseHeaders = "request:didReceiveResponseHeaders:";
inline constexpr const char* willRedirectToURL = "request:willRedirectToURL:";
inline constexpr const char* requestRedirected = "requestRedirected:";
inline constexpr const char* didReceiveData = "request:didReceiveData:";
inline constexpr const char* requestFinished = "requestFinished:";
inline constexpr const char* requestFailed = "requestFailed:";
inline constexpr const char* authenticationNeeded = "authenticationNeededForRequest:";
inline constexpr const char* proxyAuthenticationNeeded = "proxyAuthenticationNeededForRequest:";
}

// What a message carries besides the request: nothing, the response headers, the URL
// of a redirect or a chunk of body data.
using NetSelectorArgument = std::variant<std::monostate, platform::net::HTTPHeaders, platform::net::URL, platform::Data>;

class NetHTTPRequestDelegate {
public:
    virtual ~NetHTTPRequestDelegate() = default;

    // Whether the delegate implements the message of that name. Nothing is sent
    // otherwise.
    virtual bool respondsToSelector(std::string_view /*selector*/) const { return false; }

    virtual void requestStarted(NetHTTPRequest&) { }
    virtual void request_didReceiveResponseHeaders(NetHTTPRequest&, const platform::net::HTTPHeaders&) { }
    virtual void request_willRedirectToURL(NetHTTPRequest&, const platform::net::URL&) { }
    virtual void requestRedirected(NetHTTPRequest&) { }
    virtual void request_didReceiveData(NetHTTPRequest&, const platform::Data&) { }
    virtual void requestFinished(NetHTTPRequest&) { }
    virtual void requestFailed(NetHTTPRequest&) { }
    virtual void authenticationNeededForRequest(NetHTTPRequest&) { }
    virtual void proxyAuthenticationNeededForRequest(NetHTTPRequest&) { }

    // Sends the message named `selector`. The standard names go to the operations above;
    // a delegate that answers to names of its own choosing handles them here.
    virtual void performSelector(std::string_view selector, NetHTTPRequest& request, const NetSelectorArgument& argument);
};

class NetProgressDelegate {
public:
    enum class Message { IncrementUploadSize, IncrementDownloadSize, DidSendBytes, DidReceiveBytes, SetProgress };

    virtual ~NetProgressDelegate() = default;

    virtual bool respondsTo(Message) const { return false; }

    virtual void request_incrementUploadSizeBy(NetHTTPRequest&, std::int64_t) { }
    virtual void request_incrementDownloadSizeBy(NetHTTPRequest&, std::int64_t) { }
    virtual void request_didSendBytes(NetHTTPRequest&, std::int64_t) { }
    virtual void request_didReceiveBytes(NetHTTPRequest&, std::int64_t) { }
    // The fraction done, 0 to 1.
    virtual void setProgress(float) { }
};

// What a request's queue object is: it hears the request's delegate messages and its
// progress (NetQueue is the one kind).
class NetRequestQueueObject : public NetHTTPRequestDelegate, public NetProgressDelegate { };
