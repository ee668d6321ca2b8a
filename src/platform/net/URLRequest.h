#pragma once

// URLRequest: what a URL connection loads. A URL, a method, header fields, a body (bytes
// in memory or a stream), a cache policy, a time-out and the main document's URL. The
// defaults are the original platform's: GET, the protocol's default cache policy and 60
// seconds.

#include "platform/foundation/Value.h"
#include "platform/net/BodyStream.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::net {

// The original platform's values, kept because callers store and compare them.
enum class URLRequestCachePolicy : int {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReloadIgnoringLocalAndRemoteCacheData = 4,
};

inline constexpr double kDefaultRequestTimeout = 60.0;

// The whole load's time-out for a request that sets none: a few times its time-out without
// progress, and never less than two minutes. A body that trickles in keeps the time-out
// without progress from ever firing.
inline constexpr double kMinOverallTimeout = 120;
inline constexpr double kOverallTimeoutFactor = 3;
inline double defaultOverallTimeout(double idleTimeout)
{
    return idleTimeout * kOverallTimeoutFactor > kMinOverallTimeout ? idleTimeout * kOverallTimeoutFactor : kMinOverallTimeout;
}

class URLRequest {
public:
    URLRequest() = default;
    explicit URLRequest(URL url, URLRequestCachePolicy policy = URLRequestCachePolicy::UseProtocolCachePolicy,
        double timeoutInterval = kDefaultRequestTimeout)
        : m_url(std::move(url)),
          m_cachePolicy(policy),
          m_timeoutInterval(timeoutInterval)
    {
    }

    const URL& url() const { return m_url; }
    void setURL(URL url) { m_url = std::move(url); }

    const std::string& httpMethod() const { return m_method; }
    void setHTTPMethod(std::string method) { m_method = std::move(method); }

    const HTTPHeaders& allHTTPHeaderFields() const { return m_headers; }
    void setAllHTTPHeaderFields(HTTPHeaders fields) { m_headers = std::move(fields); }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const { return m_headers.get(name); }
    // Replaces the field (an empty value removes it, as the platform did).
    void setValueForHTTPHeaderField(std::string_view value, std::string_view name);
    // Appends to an existing field with ",".
    void addValueForHTTPHeaderField(std::string_view value, std::string_view name);

    // A body in memory; setting one drops a body stream and the reverse.
    const std::optional<Data>& httpBody() const { return m_body; }
    void setHTTPBody(Data body);
    const std::shared_ptr<BodyStream>& httpBodyStream() const { return m_bodyStream; }
    void setHTTPBodyStream(std::shared_ptr<BodyStream> stream);

    URLRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(URLRequestCachePolicy policy) { m_cachePolicy = policy; }

    // Seconds without any progress after which the load fails with a time-out.
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    // Seconds the whole load may take, redirects included, however steadily its bytes
    // trickle in; it then fails with a time-out. 0: only the time-out without progress.
    double overallTimeoutInterval() const { return m_overallTimeoutInterval; }
    void setOverallTimeoutInterval(double seconds) { m_overallTimeoutInterval = seconds; }

    const std::optional<URL>& mainDocumentURL() const { return m_mainDocumentURL; }
    void setMainDocumentURL(std::optional<URL> url) { m_mainDocumentURL = std::move(url); }

    // Whether the shared cookie jar supplies and keeps cookies for this request.
    bool httpShouldHandleCookies() const { return m_handleCookies; }
    void setHTTPShouldHandleCookies(bool handle) { m_handleCookies = handle; }

    // The most body bytes, counted after decoding, that a load of this request accepts.
    // The bytes are counted as they arrive; the load fails at the limit, before more is
    // kept. Nothing: no limit.
    const std::optional<std::uint64_t>& maximumBodyLength() const { return m_maximumBodyLength; }
    void setMaximumBodyLength(std::optional<std::uint64_t> bytes) { m_maximumBodyLength = bytes; }

private:
    URL m_url;
    std::string m_method { "GET" };
    HTTPHeaders m_headers;
    std::optional<Data> m_body;
    std::shared_ptr<BodyStream> m_bodyStream;
    URLRequestCachePolicy m_cachePolicy { URLRequestCachePolicy::UseProtocolCachePolicy };
    double m_timeoutInterval { kDefaultRequestTimeout };
    double m_overallTimeoutInterval { 0 };
    std::optional<URL> m_mainDocumentURL;
    bool m_handleCookies { true };
    std::optional<std::uint64_t> m_maximumBodyLength;
};

}
