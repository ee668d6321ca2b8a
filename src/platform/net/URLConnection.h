#pragma once

// URLConnection: one asynchronous load of an http or https URL. Its delegate's
// callbacks arrive on the run loop of the thread that started it, in this order: at most
// one response, data in pieces, body bytes sent while uploading, then exactly one of
// finished or failed, never anything after cancel(). Redirects are followed (at most
// kMaxRedirects, only to http or https), each offered to the delegate first. The shared
// cookie jar supplies and keeps cookies unless the request says otherwise. A load that
// makes no progress for the request's time-out fails with URLErrorTimedOut; the time-out
// runs on the run loop's clock, so tests move it with a virtual clock; so does the
// request's overall time-out, which ends a load that trickles on for too long. A body longer than
// the request's maximum fails with URLErrorDataLengthExceedsMaximum as soon as the bytes
// past it arrive, before they are kept; callers that keep bodies set one.
//
// Each piece of data is the delegate's to take. With a maximum, the first piece's buffer
// has room for the whole body the request allows, so a delegate that keeps the body
// takes that buffer and appends the later pieces to it (appendReceivedData) without the
// body ever being copied while it grows. A piece left untaken is reused for the next.
//
// Failures carry the platform's URL error codes (NetErrors.h). A started connection
// keeps itself alive until it ends; the delegate is held weakly.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class RunLoop;
}

namespace platform::net {

class URLConnection;

inline constexpr int kMaxRedirects = 16;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    // A redirect: answer the request to send instead (the one given, or changed), or
    // nothing to stop and take the redirect response as the answer.
    virtual std::optional<URLRequest> willSendRequest(URLConnection&, URLRequest request, const URLResponse& /*redirectResponse*/)
    {
        return request;
    }
    virtual void didReceiveResponse(URLConnection&, const URLResponse&) { }
    virtual void didReceiveData(URLConnection&, Data&& /*piece*/) { }
    virtual void didSendBodyData(
        URLConnection&, std::int64_t /*bytesWritten*/, std::int64_t /*totalBytesWritten*/, std::int64_t /*totalBytesExpectedToWrite*/)
    {
    }
    virtual void didFinishLoading(URLConnection&) { }
    virtual void didFailWithError(URLConnection&, const Error&) { }
};

// Keeps a piece handed to didReceiveData as part of `body`: the first piece becomes the
// body, buffer and all; later ones are appended to it.
void appendReceivedData(Data& body, Data&& piece);

class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    enum class StartImmediately { No, Yes };

    // Nothing when the request cannot be loaded (no URL, or a scheme other than http
    // and https): the platform's "cannot create" answer.
    static std::shared_ptr<URLConnection> create(const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate,
        StartImmediately startImmediately = StartImmediately::Yes);
    static bool canHandleRequest(const URLRequest& request);
    // What a request that names no User-Agent of its own sends: the application's name and
    // version from the bundle ("Tellora/1.0"), as the platform's loading system did.
    static std::string defaultUserAgent();

    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Starts on the calling thread's run loop; a second call does nothing.
    void start();
    // Stops the load; no callback follows. Safe at any time, also from a callback.
    void cancel();

    const URLRequest& originalRequest() const { return m_originalRequest; }
    const URLRequest& currentRequest() const { return m_currentRequest; }

    // For worker threads: loads the request on the calling thread and waits, at most the
    // request's time-out without progress, and in all at most its time-out and a second or
    // its overall time-out (defaultOverallTimeout when it sets none), whichever is sooner. Either the response and body, or an error
    // (with the response when one arrived).
    struct SynchronousResult {
        std::optional<URLResponse> response;
        Data data;
        std::optional<Error> error;
    };
    static SynchronousResult sendSynchronousRequest(const URLRequest& request);

    class Transfer;

private:
    URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate);
    void startHop();
    void armTimeout();
    void stopTimeout();
    void end();
    void fail(const Error& error);
    // Called by the transfer, outside the engine's callbacks.
    void transferHeaders(int status, const HTTPHeaders& headers);
    void transferData(Data& piece);
    void transferSent(std::int64_t total, std::int64_t expected);
    void transferDone(int curlCode, long osErrno, const std::string& detail);
    void followRedirect();
    std::shared_ptr<URLConnectionDelegate> delegate() const { return m_delegate.lock(); }

    enum class State { Created, Loading, Ended };
    State m_state { State::Created };
    URLRequest m_originalRequest;
    URLRequest m_currentRequest;
    std::weak_ptr<URLConnectionDelegate> m_delegate;
    std::shared_ptr<URLConnection> m_keepAlive;
    std::shared_ptr<Transfer> m_transfer;
    std::vector<std::string> m_modes;
    bool m_synchronous { false };
    std::weak_ptr<RunLoop> m_loop;
    std::uint64_t m_timeoutTimer { 0 };
    std::uint64_t m_deadlineTimer { 0 };
    int m_redirects { 0 };
    std::int64_t m_lastSent { 0 };
    // The redirect answer of the current hop, held until the hop ends. Its body is
    // dropped as it arrives and does not count as progress.
    std::optional<URLResponse> m_redirectResponse;

    friend class Transfer;
};

}
