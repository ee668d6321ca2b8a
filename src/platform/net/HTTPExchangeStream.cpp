/*
 * Implements HTTPExchangeStream on libcurl. The public class forwards to a shared Impl, and that
 * Impl is the CurlTransfer a CurlMulti drives on its run loop. open() turns the request and the
 * settings into easy-handle options and adds the handle to a keyed or private multi. curl's
 * callbacks then fill the response header, the body buffer and the upload count. pump() and
 * transferDone() only call signal(), which posts a zero-delay timer in the client's loop and mode.
 * deliver() then tells the client HasBytesAvailable, then ErrorOccurred or EndEncountered. The
 * settings must be set before open(), the only place that reads them.
 */
#include "platform/net/HTTPExchangeStream.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/CurlSupport.h"
#include "platform/net/NetErrors.h"

#include <algorithm>
#include <cstring>

namespace platform::net {

namespace {

// Unread body bytes held before the connection is made to wait.
constexpr std::size_t kPauseThreshold = 1024 * 1024;

// ConnectionLost and TLS map one to one; every other kind becomes Other.
HTTPExchangeStream::ErrorKind kindFor(detail::FailureKind kind)
{
    switch (kind) {
    case detail::FailureKind::ConnectionLost:
        return HTTPExchangeStream::ErrorKind::ConnectionLost;
    case detail::FailureKind::TLS:
        return HTTPExchangeStream::ErrorKind::TLSFailure;
    case detail::FailureKind::Other:
        break;
    }
    return HTTPExchangeStream::ErrorKind::Other;
}

}

// The multi holds only a weak pointer to the transfer and the timers reach it through
// weak_from_this, so events for an Impl that has gone are skipped.
class HTTPExchangeStream::Impl final : public detail::CurlTransfer, public std::enable_shared_from_this<Impl> {
public:
    Impl(HTTPMessage request, std::unique_ptr<BodyStream> body) : m_request(std::move(request)), m_bodyStream(std::move(body)) { }

    // close() takes the handle out of its multi before m_easy is destroyed, as an owned easy
    // handle requires.
    ~Impl() override { close(); }

    Result<void> open()
    {
        // A stream opens at most once; a closed or finished stream cannot be reopened either.
        if (m_status != Status::NotOpen)
            return Error::withDescription("The stream was opened before");
        const auto& loaded = detail::loadCurl();
        if (!loaded)
            return loaded.error();
        m_easy.reset(loaded->easyInit());
        // A failed easyInit ends open() with the status still NotOpen.
        if (!m_easy)
            return Error::withDescription("Unable to create read stream");
        detail::applyCommonDefaults(m_easy.get());
        const URL& url = m_request.url();
        // Credentials in the URL are the client's business: the engine never sees them.
        m_urlText = url.scheme() + "://" + HTTPMessage::hostFieldValue(url) + url.pathAndQuery();
        detail::setPointer(m_easy.get(), CURLOPT_URL, m_urlText.c_str());
        // Only HTTP/1.0 is requested as such; any other version in the message goes out as 1.1.
        detail::setLong(m_easy.get(), CURLOPT_HTTP_VERSION,
            static_cast<long>(m_request.version() == HTTPVersion::V1_0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
        // Content codings reach the client undecoded, while chunked transfer coding is removed, so
        // the buffer holds the entity body as the server sent it.
        detail::setLong(m_easy.get(), CURLOPT_HTTP_CONTENT_DECODING, 0L);
        detail::setLong(m_easy.get(), CURLOPT_HTTP_TRANSFER_DECODING, 1L);
        bool https = url.scheme() == "https";
        // A tunnel (CONNECT) is used only for https through an HTTP proxy. m_tunnel decides how
        // headerCallback and transferDone treat the proxy's answer.
        m_tunnel = https && m_proxy.isSet() && m_proxy.type == ProxySettings::Type::HTTP;
        detail::applyTLS(m_easy.get(), m_tls, m_extraAuthority);
        detail::applyProxy(m_easy.get(), m_proxy, m_tunnel);
        // A non-persistent stream neither takes an existing connection nor leaves its own for
        // reuse.
        if (!m_persistent) {
            detail::setLong(m_easy.get(), CURLOPT_FORBID_REUSE, 1L);
            detail::setLong(m_easy.get(), CURLOPT_FRESH_CONNECT, 1L);
        }
        applyNTLM();

        const std::string& method = m_request.method();
        // With a body stream, the stream is the body and the message's own bytes are not sent.
        bool hasBody = !m_request.body().empty() || m_bodyStream;
        detail::CurlUpload upload;
        if (m_bodyStream) {
            // A declared Content-Length is used as the upload length ahead of the length the
            // stream reports.
            if (auto declared = m_request.headerField("Content-Length"))
                upload.length = std::strtoull(declared->c_str(), nullptr, 10);
            else
                upload.length = m_bodyStream->length();
            upload.read = readCallback;
            upload.readData = this;
        } else {
            upload.bytes = m_request.body().data();
            upload.size = m_request.body().size();
        }
        detail::applyMethod(m_easy.get(), method, hasBody ? &upload : nullptr);

        // Exactly the message's fields; the engine's own defaults are switched off.
        HTTPHeaders headers = m_request.outgoingHeaders();
        // Through an HTTP proxy, Proxy-Authorization goes into its own list for the proxy only, so
        // it is not passed on to the origin server.
        bool viaHTTPProxy = m_proxy.isSet() && m_proxy.type == ProxySettings::Type::HTTP;
        for (const auto& [name, value] : headers.fields()) {
            std::string line = detail::headerListLine(name, value);
            if (viaHTTPProxy && HTTPHeaders::namesEqual(name, "Proxy-Authorization"))
                m_proxyHeaderList.append(line);
            else
                m_headerList.append(line);
        }
        // An empty "Name:" line stops the engine from adding its own default field. Accept and
        // Expect (the engine's 100-continue wait) therefore go out only when the message has them.
        for (const char* name : { "Accept", "Expect" }) {
            if (!headers.has(name))
                m_headerList.append(std::string(name) + ":");
        }
        // The same is done for Content-Type, which the engine would otherwise add to a request
        // with a body.
        if (hasBody && !headers.has("Content-Type"))
            m_headerList.append("Content-Type:");
        detail::setPointer(m_easy.get(), CURLOPT_HTTPHEADER, m_headerList.get());
        // With CURLHEADER_SEPARATE, the server list stays away from the proxy and the CONNECT
        // request carries only the proxy list.
        if (m_proxyHeaderList) {
            detail::setLong(m_easy.get(), CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
            detail::setPointer(m_easy.get(), CURLOPT_PROXYHEADER, m_proxyHeaderList.get());
        }

        // Every callback gets this Impl as user data, so the handle must be removed
        // (cleanupHandle) before the Impl goes.
        detail::applyTransferCallbacks(m_easy.get(), this, headerCallback, writeCallback, progressCallback, m_errorText);

        // Persistent streams with a key share one multi per key, and so its idle connections. The
        // "stream:" prefix is what closeConnections uses. Every other stream gets a private multi.
        if (m_persistent && !m_key.empty())
            m_multi = detail::CurlMulti::forKey("stream:" + m_key);
        else
            m_multi = detail::CurlMulti::makePrivate();
        // The client's mode is served too, so the sockets are answered while the client's loop
        // runs in that mode.
        if (m_loop && !m_mode.empty())
            m_multi->addMode(m_mode);
        // On failure the handle is removed and freed, and the status stays NotOpen.
        if (!m_multi->add(m_easy.get(), weak_from_this())) {
            cleanupHandle();
            return Error::withDescription("Unable to start HTTP connection");
        }
        m_status = Status::Open;
        // The request goes out now; what comes of it reaches the client in later turns
        // (pump() and transferDone() only signal).
        m_multi->actNow();
        return Ok {};
    }

    // The engine runs the NTLM handshake itself, on the exchange's one connection. The
    // user goes as "domain\\user" even with an empty domain, so that a name holding a
    // slash or a backslash is never split by the engine.
    void applyNTLM()
    {
        if (const auto& server = m_request.serverNTLMCredentials()) {
            // With an empty domain and the user a\b, the engine is given "\a\b": an empty domain
            // and the whole name.
            m_ntlmUser = server->domain + "\\" + server->username;
            m_ntlmPassword = server->password;
            detail::setLong(m_easy.get(), CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NTLM));
            detail::setPointer(m_easy.get(), CURLOPT_USERNAME, m_ntlmUser.c_str());
            detail::setPointer(m_easy.get(), CURLOPT_PASSWORD, m_ntlmPassword.c_str());
            // m_engineAuthentication makes headerCallback hold back a 401 or 407 until the engine
            // shows whether it answers the challenge.
            m_engineAuthentication = true;
        }
        const auto& proxy = m_request.proxyNTLMCredentials();
        // Proxy NTLM applies only through an HTTP proxy; with a SOCKS proxy or no proxy, these
        // credentials are unused.
        if (proxy && m_proxy.isSet() && m_proxy.type == ProxySettings::Type::HTTP) {
            m_ntlmProxyUser = proxy->domain + "\\" + proxy->username;
            m_ntlmProxyPassword = proxy->password;
            detail::setLong(m_easy.get(), CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NTLM));
            detail::setPointer(m_easy.get(), CURLOPT_PROXYUSERNAME, m_ntlmProxyUser.c_str());
            detail::setPointer(m_easy.get(), CURLOPT_PROXYPASSWORD, m_ntlmProxyPassword.c_str());
            m_engineAuthentication = true;
        }
    }

    // A challenge answered while the engine authenticates may be followed by the
    // engine's next message on the same exchange; it is the exchange's answer only when
    // a body or the end follows it instead.
    void settlePendingHeader()
    {
        if (!m_headerPending)
            return;
        m_headerPending = false;
        m_headerComplete = true;
        // A held-back answer to the CONNECT counts as the tunnel's answer.
        if (m_tunnel && !m_sawTunnelAnswer)
            m_sawTunnelAnswer = true;
    }

    void close()
    {
        // Cancelling first keeps a posted delivery from reaching the client. A stream never opened
        // stays NotOpen, so open() still works.
        cancelSignal();
        cleanupHandle();
        if (m_status != Status::NotOpen)
            m_status = Status::Closed;
        // Without a client, deliver() tells nobody, even from a timer that is already posted.
        m_client = nullptr;
    }

    void schedule(std::shared_ptr<RunLoop> loop, std::string mode)
    {
        // A pending timer belongs to the old loop and mode, so it is cancelled before they change;
        // signal() then reposts whatever is due in the new ones.
        cancelSignal();
        m_loop = std::move(loop);
        m_mode = std::move(mode);
        // The mode is added to a running multi; unschedule() leaves the multi's modes as they are.
        if (m_multi)
            m_multi->addMode(m_mode);
        signal();
    }

    void unschedule()
    {
        cancelSignal();
        m_loop.reset();
        m_mode.clear();
    }

    std::size_t read(std::uint8_t* buffer, std::size_t capacity)
    {
        std::size_t count = std::min(capacity, m_buffer.size() - m_readOffset);
        if (count) {
            std::memcpy(buffer, m_buffer.data() + m_readOffset, count);
            m_readOffset += count;
            // A drained buffer is emptied. A partly read one is compacted once more than 512 KiB
            // (half the pause threshold) has been consumed, which bounds the dead bytes at its
            // front.
            if (m_readOffset == m_buffer.size()) {
                m_buffer.clear();
                m_readOffset = 0;
            } else if (m_readOffset > kPauseThreshold / 2) {
                m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_readOffset));
                m_readOffset = 0;
            }
        }
        // The connection resumes only once fewer than 512 KiB are unread, so pausing and resuming
        // do not alternate on every read. kick() lets curl act in a later turn of the loop, not
        // inside the client's read.
        if (m_paused && unread() < kPauseThreshold / 2 && m_easy) {
            m_paused = false;
            detail::curl().easyPause(m_easy.get(), CURLPAUSE_CONT);
            m_multi->kick();
        }
        if (unread() == 0 && m_done)
            signal(); // The end (or the error) may be reported now.
        return count;
    }

    std::size_t unread() const { return m_buffer.size() - m_readOffset; }

    void pump() override
    {
        // Called after each step of the multi; it only asks for a delivery and never calls the
        // client.
        if (unread() > 0)
            signal();
    }

    void transferDone(int code) override
    {
        auto self = shared_from_this();
        m_done = true;
        // An answer still held back becomes the exchange's answer, since nothing followed it.
        settlePendingHeader();
        if (code != CURLE_OK) {
            // The status of the proxy's answer to the CONNECT.
            long connectCode = detail::longInfo(m_easy.get(), CURLINFO_HTTP_CONNECTCODE);
            if (m_tunnel && connectCode >= 300 && m_headerComplete) {
                // The proxy refused the tunnel (407 and the like): its answer is the
                // exchange's answer, as the HTTP client expects to read it.
            } else {
                long osErrno = detail::longInfo(m_easy.get(), CURLINFO_OS_ERRNO);
                auto failure = detail::classifyCurlCode(code, osErrno);
                m_error = StreamError { kindFor(failure.kind),
                    detail::errorForCurlCode(code, osErrno, m_request.url().absoluteString(), m_errorText) };
            }
        } else if (!m_headerComplete) {
            m_error = StreamError { ErrorKind::Other, urlError(URLErrorBadServerResponse, m_request.url().absoluteString()) };
        }
        // The handle goes back now so that a completed connection is free for the key's
        // next stream at once.
        cleanupHandle();
        signal();
    }

    void signal()
    {
        // At most one delivery is posted at a time, none without a loop, and none after close.
        if (!m_loop || m_signalTimer || m_status == Status::Closed)
            return;
        // A delivery is due when bytes wait, or when the exchange ended and its error or end has
        // not yet been told. A finished exchange with an empty buffer whose end was already
        // delivered posts nothing.
        bool due = unread() > 0 || (m_done && ((m_error && !m_errorDelivered) || (!m_error && !m_endDelivered)));
        if (!due)
            return;
        auto loop = m_loop;
        // Posted in the client's mode only, and through a weak pointer, so a timer that outlives
        // the Impl does nothing.
        m_signalTimer = loop->addTimer(0, RunLoop::Repeats::No,
            [weak = weak_from_this()] {
                if (auto self = weak.lock())
                    self->deliver();
            },
            { m_mode });
    }

    void cancelSignal()
    {
        if (m_signalTimer && m_loop)
            m_loop->removeTimer(m_signalTimer);
        // The id is cleared even without a loop, so that signal() can post again later.
        m_signalTimer = 0;
    }

    void deliver()
    {
        // Cleared first, so a signal() from inside the client's call can post again.
        m_signalTimer = 0;
        // Keeps the Impl alive while the client runs, in case the client destroys its stream
        // inside the call.
        auto self = shared_from_this();
        for (;;) {
            if (!m_client || !m_loop)
                return;
            // A copy, since the client may replace or clear m_client during its own call.
            auto client = m_client;
            if (unread() > 0) {
                // The loop and mode are noted to tell whether the client rescheduled the stream
                // during the call.
                const RunLoop* loop = m_loop.get();
                const std::string mode = m_mode;
                client(Event::HasBytesAvailable);
                // The client read the last byte of a finished exchange: the end (or the
                // error) follows in this same turn, unless the client moved or closed
                // the stream meanwhile.
                if (unread() == 0 && m_done && m_status != Status::Closed && m_loop.get() == loop && m_mode == mode) {
                    cancelSignal();
                    continue;
                }
            } else if (m_done && m_error && !m_errorDelivered) {
                m_errorDelivered = true;
                // The status is set before the call, so the client already reads Error or AtEnd
                // inside it.
                m_status = Status::Error;
                client(Event::ErrorOccurred);
            } else if (m_done && !m_error && !m_endDelivered) {
                m_endDelivered = true;
                m_status = Status::AtEnd;
                client(Event::EndEncountered);
            }
            break;
        }
        // Posts the next event still due; one event per turn, apart from the end that follows the
        // last bytes.
        signal();
    }

    void cleanupHandle()
    {
        if (m_easy) {
            // The handle leaves the multi before it is freed; the header lists it pointed to are
            // freed only after that.
            if (m_multi)
                m_multi->remove(m_easy.get());
            m_easy.reset();
        }
        m_headerList.reset();
        m_proxyHeaderList.reset();
    }

    // A status line starts a new header and drops any interim or CONNECT one. A field line adds to
    // the header. The blank line decides whether the header is the exchange's answer: for 100
    // Continue then 200 OK, the first blank line keeps the header open and the second completes
    // it.
    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        std::size_t total = size * count;
        std::string_view line = detail::receivedHeaderLine(data, total);
        if (self->m_headerComplete)
            return total; // Trailers of a chunked body are not part of the header.
        if (line.starts_with("HTTP/")) {
            self->m_headerPending = false;
            self->m_headers = HTTPHeaders();
            self->m_statusLine = std::string(line);
            self->m_version = line.starts_with("HTTP/1.0") ? HTTPVersion::V1_0 : HTTPVersion::V1_1;
            self->m_statusCode = detail::statusCodeOf(line);
        } else if (line.empty()) {
            // Interim 1xx answers and the 2xx that sets up a tunnel do not complete the header;
            // the next status line replaces them.
            bool interim = self->m_statusCode >= 100 && self->m_statusCode < 200;
            bool tunnelEstablished = self->m_tunnel && !self->m_sawTunnelAnswer && self->m_statusCode / 100 == 2;
            bool challenge = self->m_statusCode == 401 || self->m_statusCode == 407;
            // The challenge is held back because the engine may answer it with a new request,
            // whose status line then replaces it. settlePendingHeader completes it when a body
            // byte or the end comes first.
            if (self->m_engineAuthentication && challenge && !interim) {
                self->m_headerPending = true;
                return total;
            }
            // In a tunnel, the first final answer belongs to the CONNECT, so a later 2xx comes
            // from the origin and completes the header.
            if (self->m_tunnel && !self->m_sawTunnelAnswer && !interim)
                self->m_sawTunnelAnswer = true;
            if (!interim && !tunnelEstablished)
                self->m_headerComplete = true;
        } else {
            detail::addReceivedHeaderField(self->m_headers, line);
        }
        return total;
    }

    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        std::size_t total = size * count;
        // A body byte proves that the last header was the answer.
        self->settlePendingHeader();
        // Pauses once 1 MiB is unread. The check comes before the bytes are taken, so the buffer
        // can exceed 1 MiB by one callback's worth.
        if (self->unread() >= kPauseThreshold) {
            // curl keeps these bytes and hands them over again after the unpause.
            self->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->m_buffer.insert(self->m_buffer.end(), data, data + total);
        return total;
    }

    static std::size_t readCallback(char* buffer, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        auto result = self->m_bodyStream->read(reinterpret_cast<std::uint8_t*>(buffer), size * count);
        // A failing body stream aborts the transfer; a count of 0 ends the upload.
        if (!result.ok())
            return CURL_READFUNC_ABORT;
        // Body bytes only; the engine's count would include the chunk framing.
        self->m_bytesWritten += *result;
        return *result;
    }

    static int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        auto* self = static_cast<Impl*>(user);
        if (!self->m_bodyStream) {
            // For an in-memory body, the engine's upload count is the progress, capped at the body
            // size and never lowered.
            auto sent = std::min<std::uint64_t>(static_cast<std::uint64_t>(uploaded), self->m_request.body().size());
            self->m_bytesWritten = std::max(self->m_bytesWritten, sent);
        }
        // Returning 0 lets the transfer continue.
        return 0;
    }

    HTTPMessage m_request;
    std::unique_ptr<BodyStream> m_bodyStream;
    TLSSettings m_tls;
    ProxySettings m_proxy;
    // Read only by open(), like the TLS, proxy and key settings.
    bool m_persistent { false };
    std::string m_key;
    std::function<void(Event)> m_client;
    std::shared_ptr<RunLoop> m_loop;
    std::string m_mode;
    // Non-zero while a delivery timer is posted.
    RunLoop::SourceId m_signalTimer { 0 };

    std::shared_ptr<detail::CurlMulti> m_multi;
    detail::CurlEasyHandle m_easy;
    detail::CurlHeaderList m_headerList;
    detail::CurlHeaderList m_proxyHeaderList;
    std::string m_urlText;
    std::string m_extraAuthority;
    bool m_tunnel { false };
    bool m_sawTunnelAnswer { false };
    bool m_engineAuthentication { false };
    // Set while a 401 or 407 is held back.
    bool m_headerPending { false };
    std::string m_ntlmUser, m_ntlmPassword, m_ntlmProxyUser, m_ntlmProxyPassword;
    char m_errorText[CURL_ERROR_SIZE];

    Status m_status { Status::NotOpen };
    int m_statusCode { 0 };
    std::string m_statusLine;
    HTTPVersion m_version { HTTPVersion::V1_1 };
    HTTPHeaders m_headers;
    bool m_headerComplete { false };
    Data m_buffer;
    std::size_t m_readOffset { 0 };
    // Set when writeCallback paused the transfer; read() clears it and resumes.
    bool m_paused { false };
    bool m_done { false };
    std::optional<StreamError> m_error;
    bool m_errorDelivered { false };
    bool m_endDelivered { false };
    std::uint64_t m_bytesWritten { 0 };
};

std::unique_ptr<HTTPExchangeStream> HTTPExchangeStream::create(HTTPMessage request, std::unique_ptr<BodyStream> bodyStream)
{
    return std::unique_ptr<HTTPExchangeStream>(new HTTPExchangeStream(std::make_shared<Impl>(std::move(request), std::move(bodyStream))));
}

HTTPExchangeStream::HTTPExchangeStream(std::shared_ptr<Impl> impl) : m_impl(std::move(impl))
{
}

HTTPExchangeStream::~HTTPExchangeStream()
{
    // Closes at once even if a running delivery still holds the Impl, so the client and the handle
    // go with the outer stream.
    m_impl->close();
}

void HTTPExchangeStream::setTLSSettings(TLSSettings settings)
{
    // Like every setter, this takes effect only for a later open().
    m_impl->m_tls = std::move(settings);
}
void HTTPExchangeStream::setProxy(ProxySettings proxy)
{
    m_impl->m_proxy = std::move(proxy);
}
void HTTPExchangeStream::setPersistentConnection(bool persistent)
{
    m_impl->m_persistent = persistent;
}
void HTTPExchangeStream::setConnectionKey(std::string key)
{
    m_impl->m_key = std::move(key);
}
void HTTPExchangeStream::setClient(std::function<void(Event)> client)
{
    m_impl->m_client = std::move(client);
}

void HTTPExchangeStream::scheduleInRunLoop(std::shared_ptr<RunLoop> loop, std::string mode)
{
    m_impl->schedule(std::move(loop), std::move(mode));
}

void HTTPExchangeStream::unscheduleFromRunLoop()
{
    m_impl->unschedule();
}
bool HTTPExchangeStream::isScheduled() const
{
    // A stream counts as scheduled when a loop is set; the mode is not checked.
    return m_impl->m_loop != nullptr;
}
Result<void> HTTPExchangeStream::open()
{
    return m_impl->open();
}
void HTTPExchangeStream::close()
{
    m_impl->close();
}
HTTPExchangeStream::Status HTTPExchangeStream::status() const
{
    return m_impl->m_status;
}
const std::optional<HTTPExchangeStream::StreamError>& HTTPExchangeStream::streamError() const
{
    return m_impl->m_error;
}
bool HTTPExchangeStream::hasBytesAvailable() const
{
    return m_impl->unread() > 0;
}
std::size_t HTTPExchangeStream::read(std::uint8_t* buffer, std::size_t capacity)
{
    return m_impl->read(buffer, capacity);
}
bool HTTPExchangeStream::isResponseHeaderComplete() const
{
    return m_impl->m_headerComplete;
}
std::uint64_t HTTPExchangeStream::requestBytesWritten() const
{
    return m_impl->m_bytesWritten;
}

std::optional<HTTPMessage> HTTPExchangeStream::responseHeader() const
{
    // Nothing until the final header is complete; interim and held-back headers are never
    // returned.
    if (!m_impl->m_headerComplete)
        return std::nullopt;
    return HTTPMessage::response(m_impl->m_statusCode, m_impl->m_statusLine, m_impl->m_version, m_impl->m_headers);
}

void HTTPExchangeStream::closeConnections(const std::string& key)
{
    // Only the key's multi is forgotten; streams already using it keep it, and its idle
    // connections close once none does.
    detail::CurlMulti::forgetKey("stream:" + key);
}

void HTTPExchangeStream::closeAllConnections()
{
    detail::CurlMulti::forgetAllKeys();
}

}
