/*
 * Runs HTTP and HTTPS loads on libcurl for a delegate, one hop at a time. A URLConnection owns the
 * current Transfer; the Transfer's engine callbacks only record status, headers, body bytes and
 * upload progress, pump() passes them on to transferHeaders, transferData and transferSent, and
 * transferDone then chooses between failing, following a redirect and finishing. Timers are added
 * on the run loop that called start(), and the connection holds a reference to itself from start()
 * until end(). sendSynchronousRequest drives the same path in a mode of its own until a collecting
 * delegate sees the end.
 */
#include "platform/net/URLConnection.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CookieJar.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/CurlSupport.h"
#include "platform/net/NetErrors.h"
#include "platform/net/RedirectCredentials.h"
#include "platform/net/WebAddress.h"

#include <algorithm>
#include <cstring>

namespace platform::net {

namespace {

// Key under which asynchronous connections share one CurlMulti.
constexpr const char* kSharedConnectionKey = "\x01url-connection";
// Run-loop mode used only by synchronous loads; their timers and their private multi are added in
// this mode alone.
constexpr const char* kSynchronousMode = "TelloraSynchronousURLConnectionMode";

// A limit above this is no size any caller keeps in memory: such a body's buffer grows
// as it fills instead.
constexpr std::uint64_t kMostReservedAtOnce = 256ull << 20;

// Only these statuses are held as redirects; any other status, 300 and 304 included, reaches the
// delegate as an ordinary response.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}

// One hop of a connection: one curl easy handle. Engine callbacks only collect; pump()
// hands what arrived to the connection outside the engine.
class URLConnection::Transfer final : public detail::CurlTransfer, public std::enable_shared_from_this<Transfer> {
public:
    // m_connection is a raw back pointer: the connection calls stop(), which clears it, before it
    // drops a Transfer, and every call back into it checks it first.
    Transfer(URLConnection& connection, std::shared_ptr<detail::CurlMulti> multi) : m_connection(&connection), m_multi(std::move(multi)) { }

    ~Transfer() override { stop(); }

    // Configures one easy handle from the request and adds it to the multi; false when the handle
    // cannot be made or added. The body and header list live in members because the handle is
    // given pointers into them for the whole transfer.
    bool begin(const URLRequest& request)
    {
        m_easy.reset(detail::curl().easyInit());
        if (!m_easy)
            return false;
        detail::applyCommonDefaults(m_easy.get());
        const URL& url = request.url();
        m_limit = request.maximumBodyLength();
        m_isHead = request.httpMethod() == "HEAD";
        // The limit also goes to curl, clamped to what curl_off_t holds, so a body announced as
        // too long can fail early as CURLE_FILESIZE_EXCEEDED, which transferDone maps to the limit
        // error.
        if (m_limit)
            detail::setOffset(
                m_easy.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<std::uint64_t>(*m_limit, INT64_MAX)));
        // The fragment is never sent.
        m_urlText = url.withoutFragment().absoluteString();
        detail::setPointer(m_easy.get(), CURLOPT_URL, m_urlText.c_str());
        // An empty string makes curl offer every encoding it supports and decode the body, so the
        // limit counts decoded bytes.
        detail::setPointer(m_easy.get(), CURLOPT_ACCEPT_ENCODING, "");
        detail::applyTLS(m_easy.get(), TLSSettings {}, m_extraAuthority);
        // No proxy found for the URL means a direct connection.
        m_proxy = ProxySettings::forURL(url).valueOr(ProxySettings::none());
        detail::applyProxy(m_easy.get(), m_proxy, url.scheme() == "https");

        const std::string& method = request.httpMethod();
        // An empty in-memory body counts as no body; a body stream always counts, whatever its
        // length.
        bool hasBody = (request.httpBody() && !request.httpBody()->empty()) || request.httpBodyStream();
        detail::CurlUpload upload;
        if (hasBody && request.httpBody()) {
            m_body = *request.httpBody();
            m_expectedUpload = static_cast<std::int64_t>(m_body.size());
            upload.bytes = m_body.data();
            upload.size = m_body.size();
        } else if (hasBody) {
            m_bodyStream = request.httpBodyStream();
            upload.length = m_bodyStream->length();
            // A stream of unknown length reports -1 as the expected upload size.
            m_expectedUpload = upload.length ? static_cast<std::int64_t>(*upload.length) : -1;
            upload.read = readCallback;
            upload.readData = this;
        }
        detail::applyMethod(m_easy.get(), method, hasBody ? &upload : nullptr);

        HTTPHeaders headers = request.allHTTPHeaderFields();
        // A Cookie field set by the caller wins over the jar.
        if (request.httpShouldHandleCookies() && !headers.has("Cookie")) {
            std::string cookies = CookieJar::requestHeaderValue(CookieJar::shared().cookiesForURL(url));
            if (!cookies.empty())
                headers.set("Cookie", cookies);
        }
        for (const auto& [name, value] : headers.fields()) {
            if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos
                || value.find('\0') != std::string::npos)
                continue; // A field that would split the request is never sent.
            std::string line = detail::headerListLine(name, value);
            m_headerList.append(line);
        }
        // The fields added from here on come after the caller's own, and only when the caller set
        // none of that name.
        if (!headers.has("User-Agent"))
            m_headerList.append(detail::headerListLine("User-Agent", URLConnection::defaultUserAgent()));
        if (hasBody && !headers.has("Content-Type"))
            m_headerList.append("Content-Type: application/x-www-form-urlencoded");
        // An Expect field with no value makes curl leave the header out, so a body is sent without
        // waiting for a 100 Continue answer.
        if (!headers.has("Expect"))
            m_headerList.append("Expect:");
        detail::setPointer(m_easy.get(), CURLOPT_HTTPHEADER, m_headerList.get());

        detail::applyTransferCallbacks(m_easy.get(), this, headerCallback, writeCallback, progressCallback, m_errorText);
        // The multi gets only a weak reference; the connection's shared pointer owns the Transfer.
        if (!m_multi->add(m_easy.get(), weak_from_this()))
            return false;
        m_multi->kick();
        return true;
    }

    // Detaches from the connection before anything else, so nothing collected later reaches it,
    // then takes the handle out of the multi before freeing it; a second call only clears the
    // pointer again.
    void stop()
    {
        m_connection = nullptr;
        if (m_easy) {
            m_multi->remove(m_easy.get());
            m_easy.reset();
        }
        m_headerList.reset();
    }

    // Delivers headers, then data, then upload progress; each step checks m_connection again
    // because a delegate called in an earlier step may have ended the connection, which stops this
    // Transfer.
    void pump() override
    {
        // A delegate call may make the connection drop its Transfer; this reference keeps the
        // object alive until pump returns.
        auto self = shared_from_this();
        if (m_headersComplete && !m_headersDelivered && m_connection) {
            m_headersDelivered = true;
            m_connection->transferHeaders(m_status, m_headers);
        }
        if (!m_data.empty() && m_connection) {
            m_connection->transferData(m_data);
            // Unless the delegate took it, the buffer takes the next piece.
            m_data.clear();
        }
        // Progress is reported only when the count moved since the last report.
        if (m_sent != m_reportedSent && m_connection) {
            m_reportedSent = m_sent;
            m_connection->transferSent(m_sent, m_expectedUpload);
        }
    }

    void transferDone(int code) override
    {
        auto self = shared_from_this();
        // Pumped first so that headers and data already collected reach the connection before the
        // end is reported.
        pump();
        if (!m_connection)
            return;
        long osErrno = detail::longInfo(m_easy.get(), CURLINFO_OS_ERRNO);
        m_connection->transferDone(code, osErrno, m_errorText);
    }

private:
    // Called by curl once per header line of every answer on the hop, interim and proxy answers
    // included; m_headers is rebuilt for each status line and marked complete at the blank line
    // ending a final answer.
    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Transfer*>(user);
        std::string_view line = detail::receivedHeaderLine(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new status line: an interim, proxy or final answer begins.
            self->m_headers = HTTPHeaders();
            self->m_headersComplete = false;
            self->m_received = 0;
            self->m_status = detail::statusCodeOf(line);
        } else if (line.empty()) {
            // 1xx answers and the proxy's "200 Connection established" come before the
            // real one.
            bool interim = self->m_status >= 100 && self->m_status < 200;
            long connectCode = detail::longInfo(self->m_easy.get(), CURLINFO_HTTP_CONNECTCODE);
            // Counts as the tunnel's answer once per transfer only: an https URL through an HTTP
            // proxy, a 2xx status equal to the CONNECT code curl recorded. E.g. CONNECT answered
            // 200 and then the server's 200: the first blank line belongs to the tunnel, the
            // second completes the headers.
            bool tunnelAnswer = self->m_proxy.isSet() && self->m_proxy.type == ProxySettings::Type::HTTP && connectCode == self->m_status
                && !self->m_sawTunnel && self->m_urlText.starts_with("https:") && self->m_status / 100 == 2;
            if (tunnelAnswer)
                self->m_sawTunnel = true;
            if (!interim && !tunnelAnswer) {
                self->m_headersComplete = true;
                // A redirect's own body is never shown to anyone: it is dropped as it comes.
                self->m_discardBody = isRedirectStatus(self->m_status) && self->m_headers.has("Location") && !self->m_isHead;
            }
        } else {
            detail::addReceivedHeaderField(self->m_headers, line);
        }
        // Any other return value would make curl abort the transfer.
        return size * count;
    }

    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        // A redirect body is accepted and dropped without counting against the limit.
        if (self->m_discardBody)
            return length;
        // Counted here, inside the engine's pass: one pass may inflate far more than the
        // limit, and nothing past it may be kept.
        self->m_received += length;
        // E.g. limit 1000, 900 received, a 200-byte piece: 1100 exceeds the limit and the transfer
        // fails.
        if (self->m_limit && self->m_received > *self->m_limit) {
            self->m_exceededLimit = true;
            // The load fails: nothing of this body is handed on, and its memory goes now.
            Data().swap(self->m_data);
            return 0; // Ends the transfer with a write error.
        }
        self->makeRoom(length);
        self->m_data.insert(self->m_data.end(), data, data + length);
        return length;
    }

    // Room for `length` more bytes. With a limit, the buffer is made once for all the
    // body may still bring: growing it step by step would hold the old and the new
    // buffer together, and leave the freed ones behind, several times the limit in all.
    // Pages of it that no byte reaches are never touched.
    void makeRoom(std::size_t length)
    {
        // Returns when the piece fits or there is no limit; without a limit the buffer grows as
        // insert needs.
        const std::size_t needed = m_data.size() + length;
        if (needed <= m_data.capacity() || !m_limit)
            return;
        // m_received already includes this piece, so subtracting length gives the count before it.
        // E.g. limit 1000, a first piece of 300: 1000 bytes are reserved and later pieces up to
        // the limit fit without moving the buffer.
        const std::uint64_t allowedStill = *m_limit - (m_received - length);
        // More than kMostReservedAtOnce still allowed means no reservation: the buffer grows as it
        // fills.
        if (allowedStill <= kMostReservedAtOnce)
            m_data.reserve(m_data.size() + static_cast<std::size_t>(allowedStill));
    }

public:
    // Read by transferDone to tell the limit's failure from other write errors.
    bool exceededLimit() const { return m_exceededLimit; }

private:
    // Fills curl's buffer from the body stream; a failed read aborts the upload, and a read of 0
    // bytes ends the body for curl.
    static std::size_t readCallback(char* buffer, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Transfer*>(user);
        auto result = self->m_bodyStream->read(reinterpret_cast<std::uint8_t*>(buffer), size * count);
        if (!result.ok())
            return CURL_READFUNC_ABORT;
        return *result;
    }

    // Only the upload total is kept; pump reports it outside the engine.
    static int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        static_cast<Transfer*>(user)->m_sent = uploaded;
        return 0;
    }

    URLConnection* m_connection;
    std::shared_ptr<detail::CurlMulti> m_multi;
    detail::CurlEasyHandle m_easy;
    detail::CurlHeaderList m_headerList;
    std::string m_urlText;
    std::string m_extraAuthority;
    ProxySettings m_proxy;
    Data m_body;
    std::shared_ptr<BodyStream> m_bodyStream;
    // -1 while the upload size is unknown or there is no body.
    std::int64_t m_expectedUpload { -1 };
    std::int64_t m_sent { 0 };
    // The total last passed to transferSent, to skip repeated reports.
    std::int64_t m_reportedSent { 0 };
    int m_status { 0 };
    HTTPHeaders m_headers;
    bool m_headersComplete { false };
    // Makes sure the final headers are handed over once per transfer.
    bool m_headersDelivered { false };
    // The proxy's tunnel answer is skipped once only.
    bool m_sawTunnel { false };
    bool m_isHead { false };
    // Set per final answer: a followed redirect's body is dropped in writeCallback.
    bool m_discardBody { false };
    bool m_exceededLimit { false };
    std::optional<std::uint64_t> m_limit;
    // Body bytes counted for the current answer; reset at each status line.
    std::uint64_t m_received { 0 };
    Data m_data;
    // curl writes its error message here; it goes to transferDone with the code.
    char m_errorText[CURL_ERROR_SIZE];
};

// Bundle name and short version joined by '/', e.g. name "X" and version "2.1" give "X/2.1";
// without a version only the name, without a name a fixed one.
std::string URLConnection::defaultUserAgent()
{
    const Bundle& bundle = Bundle::main();
    std::string name = bundle.objectForInfoDictionaryKey("CFBundleName").toString();
    if (name.empty())
        name = "Tellora";
    const std::string version = bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").toString();
    return version.empty() ? name : name + "/" + version;
}

// Only http and https URLs with a host.
bool URLConnection::canHandleRequest(const URLRequest& request)
{
    return request.url().isValid() && request.url().isHTTPFamily() && !request.url().host().empty();
}

// Returns nullptr for a request it cannot handle, with no delegate call.
std::shared_ptr<URLConnection> URLConnection::create(
    const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate, StartImmediately startImmediately)
{
    if (!canHandleRequest(request))
        return nullptr;
    // Must be owned by a shared pointer: start() and the callbacks use shared_from_this.
    auto connection = std::shared_ptr<URLConnection>(new URLConnection(request, std::move(delegate)));
    if (startImmediately == StartImmediately::Yes)
        connection->start();
    return connection;
}

// m_originalRequest stays as given while m_currentRequest follows redirects.
URLConnection::URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate)
    : m_originalRequest(request),
      m_currentRequest(std::move(request)),
      m_delegate(std::move(delegate)),
      m_modes({ kCommonRunLoopModes })
{
}

URLConnection::~URLConnection()
{
    // Both timers are removed and the transfer detached so no callback reaches a destroyed
    // connection.
    stopTimeout();
    if (auto loop = m_loop.lock(); loop && m_deadlineTimer)
        loop->removeTimer(m_deadlineTimer);
    if (m_transfer)
        m_transfer->stop();
}

// Only the first call does anything. The self-reference keeps the connection alive until end()
// even when the caller drops it, and timers go on the run loop current now.
void URLConnection::start()
{
    if (m_state != State::Created)
        return;
    m_state = State::Loading;
    m_keepAlive = shared_from_this();
    m_loop = RunLoop::current();
    // The overall deadline counts from start() across all hops, unlike the per-event time-out;
    // e.g. 60 fails the load at 60 s even while data keeps arriving.
    if (const double overall = m_currentRequest.overallTimeoutInterval(); overall > 0) {
        m_deadlineTimer = m_loop.lock()->addTimer(
            overall, RunLoop::Repeats::No,
            [weak = weak_from_this(), overall] {
                auto self = weak.lock();
                if (!self || self->m_state != State::Loading)
                    return;
                self->m_deadlineTimer = 0;
                self->fail(urlError(URLErrorTimedOut, self->m_currentRequest.url().absoluteString(),
                    "The load did not end within " + std::to_string(static_cast<long long>(overall)) + " seconds."));
            },
            m_modes);
    }
    startHop();
}

void URLConnection::startHop()
{
    // curl is loaded on first use; failing to load it fails the connection.
    const auto& loaded = detail::loadCurl();
    if (!loaded) {
        fail(urlError(URLErrorUnknown, m_currentRequest.url().absoluteString(), loaded.error().localizedDescription()));
        return;
    }
    // A synchronous load runs in a mode of its own, on connections of its own.
    auto multi = m_synchronous ? detail::CurlMulti::makePrivate(m_modes) : detail::CurlMulti::forKey(kSharedConnectionKey);
    // The previous hop's transfer is stopped before the new one exists, so its late callbacks
    // cannot reach this connection.
    if (m_transfer)
        m_transfer->stop();
    // Upload totals restart with each hop, so the delta base does too.
    m_redirectResponse.reset();
    m_lastSent = 0;
    m_transfer = std::make_shared<Transfer>(*this, std::move(multi));
    // Armed before begin, so a hop that never answers still times out.
    armTimeout();
    if (!m_transfer->begin(m_currentRequest))
        fail(urlError(URLErrorUnknown, m_currentRequest.url().absoluteString(), "The connection could not be started."));
}

// Inactivity time-out: restarted on each header, data or upload event, so timeoutInterval is the
// longest silence allowed, not the length of the load; 0 or less means none.
void URLConnection::armTimeout()
{
    stopTimeout();
    auto loop = m_loop.lock();
    double seconds = m_currentRequest.timeoutInterval();
    if (!loop || seconds <= 0)
        return;
    m_timeoutTimer = loop->addTimer(
        seconds, RunLoop::Repeats::No,
        [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || self->m_state != State::Loading)
                return;
            self->m_timeoutTimer = 0;
            self->fail(urlError(URLErrorTimedOut, self->m_currentRequest.url().absoluteString()));
        },
        m_modes);
}

// Clears the id even without a loop, so a later armTimeout starts clean.
void URLConnection::stopTimeout()
{
    auto loop = m_loop.lock();
    if (m_timeoutTimer && loop)
        loop->removeTimer(m_timeoutTimer);
    m_timeoutTimer = 0;
}

// Ends without any delegate call; does nothing once ended.
void URLConnection::cancel()
{
    if (m_state == State::Ended)
        return;
    end();
}

// Marks the end first, so calls arriving during teardown are ignored by the Loading checks.
void URLConnection::end()
{
    m_state = State::Ended;
    stopTimeout();
    if (auto loop = m_loop.lock(); loop && m_deadlineTimer)
        loop->removeTimer(m_deadlineTimer);
    m_deadlineTimer = 0;
    if (m_transfer) {
        m_transfer->stop();
        m_transfer.reset();
    }
    // Released last: this may be the final reference.
    auto keep = std::move(m_keepAlive);
}

// Only the first end is reported: outside Loading later failures are ignored. The delegate is
// fetched and the object kept alive before end(), which may release the last reference.
void URLConnection::fail(const Error& error)
{
    if (m_state != State::Loading)
        return;
    auto keep = shared_from_this();
    auto target = delegate();
    end();
    if (target)
        target->didFailWithError(*this, error);
}

void URLConnection::transferHeaders(int status, const HTTPHeaders& headers)
{
    if (m_state != State::Loading)
        return;
    // Any sign of life restarts the inactivity time-out.
    armTimeout();
    // Cookies are stored from every answer, redirects included.
    if (m_currentRequest.httpShouldHandleCookies())
        CookieJar::shared().storeResponseCookies(headers, m_currentRequest.url());
    URLResponse response(m_currentRequest.url(), status, headers);
    // A HEAD answer with Location is handed on as is, never followed.
    if (isRedirectStatus(status) && headers.has("Location") && m_currentRequest.httpMethod() != "HEAD") {
        // Held until the hop ends: the delegate decides whether it is followed.
        m_redirectResponse = std::move(response);
        return;
    }
    auto keep = shared_from_this();
    if (auto target = delegate())
        target->didReceiveResponse(*this, response);
}

// The piece is passed by reference so the delegate may take its buffer.
void URLConnection::transferData(Data& piece)
{
    if (m_state != State::Loading || m_redirectResponse)
        return;
    armTimeout();
    auto keep = shared_from_this();
    if (auto target = delegate())
        target->didReceiveData(*this, std::move(piece));
}

// An empty body takes the piece's buffer, often already sized to the limit by makeRoom, instead of
// copying it, and the transfer gets the empty one back.
void appendReceivedData(Data& body, Data&& piece)
{
    if (body.empty()) {
        body.swap(piece);
        return;
    }
    body.insert(body.end(), piece.begin(), piece.end());
}

// curl reports a running total; the delegate gets the bytes since the last call, e.g. totals 4096
// then 10240 give 4096 then 6144.
void URLConnection::transferSent(std::int64_t total, std::int64_t expected)
{
    if (m_state != State::Loading)
        return;
    armTimeout();
    std::int64_t written = total - m_lastSent;
    m_lastSent = total;
    auto keep = shared_from_this();
    if (auto target = delegate())
        target->didSendBodyData(*this, written, total, expected);
}

void URLConnection::transferDone(int curlCode, long osErrno, const std::string& detail)
{
    if (m_state != State::Loading)
        return;
    // Checked first: the limit ends the transfer with a write error, which would otherwise map to
    // an ordinary curl failure.
    if ((m_transfer && m_transfer->exceededLimit()) || curlCode == CURLE_FILESIZE_EXCEEDED) {
        fail(urlError(URLErrorDataLengthExceedsMaximum, m_currentRequest.url().absoluteString()));
        return;
    }
    if (curlCode != CURLE_OK) {
        fail(detail::errorForCurlCode(curlCode, osErrno, m_currentRequest.url().absoluteString(), detail));
        return;
    }
    // A held redirect is acted on only now, once its hop has ended.
    if (m_redirectResponse) {
        followRedirect();
        return;
    }
    auto keep = shared_from_this();
    auto target = delegate();
    end();
    if (target)
        target->didFinishLoading(*this);
}

void URLConnection::followRedirect()
{
    auto keep = shared_from_this();
    URLResponse redirect = *m_redirectResponse;
    // Servers write the place as the web writes links: raw UTF-8, spaces, brackets.
    auto location = parseWebAddress(*redirect.allHeaderFields().get("Location"), m_currentRequest.url());
    if (!location) {
        fail(urlError(URLErrorRedirectToNonExistentLocation, m_currentRequest.url().absoluteString()));
        return;
    }
    // Only http and https targets with a host can be followed.
    if (!location->isHTTPFamily() || location->host().empty()) {
        fail(urlError(URLErrorUnsupportedURL, location->absoluteString()));
        return;
    }
    // m_redirects is never reset, so the cap covers the whole load, not one hop.
    if (++m_redirects > kMaxRedirects) {
        fail(urlError(URLErrorHTTPTooManyRedirects, m_currentRequest.url().absoluteString()));
        return;
    }
    URLRequest next = m_currentRequest;
    if (!location->fragment() && m_currentRequest.url().fragment()) {
        // The fragment of the original URL carries over to a target without one.
        if (auto withFragment = URL::parse(location->absoluteString() + "#" + *m_currentRequest.url().fragment()))
            location = withFragment;
    }
    next.setURL(*location);
    {
        HTTPHeaders fields = next.allHTTPHeaderFields();
        // Origins are compared hop by hop, from the current URL to the new one.
        dropCredentialsForRedirect(fields, m_currentRequest.url(), *location);
        next.setAllHTTPHeaderFields(fields);
    }
    int status = redirect.statusCode();
    // 303 always, and 301 or 302 for a POST, become a GET; 307 and 308 keep method and body.
    if (status == 303 || ((status == 301 || status == 302) && next.httpMethod() == "POST")) {
        // The body and the fields that described it go; the rest stays.
        next = [&] {
            // A new request carries no body or body stream.
            URLRequest plain(next.url(), next.cachePolicy(), next.timeoutInterval());
            plain.setHTTPMethod("GET");
            for (const auto& [name, value] : next.allHTTPHeaderFields().fields()) {
                if (!HTTPHeaders::namesEqual(name, "Content-Type") && !HTTPHeaders::namesEqual(name, "Content-Length"))
                    plain.setValueForHTTPHeaderField(value, name);
            }
            plain.setMainDocumentURL(next.mainDocumentURL());
            plain.setHTTPShouldHandleCookies(next.httpShouldHandleCookies());
            return plain;
        }();
    }
    // Without a delegate the redirect is followed as built.
    std::optional<URLRequest> answer = next;
    if (auto target = delegate())
        answer = target->willSendRequest(*this, next, redirect);
    // The delegate may have cancelled during willSendRequest.
    if (m_state != State::Loading)
        return; // Cancelled by the delegate.
    if (!answer) {
        // Not followed: the redirect is the answer, without its body.
        auto target = delegate();
        if (target)
            target->didReceiveResponse(*this, redirect);
        // The delegate may cancel while handling the response; then nothing more is reported.
        if (m_state != State::Loading)
            return;
        end();
        if (target)
            target->didFinishLoading(*this);
        return;
    }
    // The delegate's answer may point anywhere, so it is checked again.
    if (!canHandleRequest(*answer)) {
        fail(urlError(URLErrorUnsupportedURL, answer->url().absoluteString()));
        return;
    }
    m_currentRequest = std::move(*answer);
    startHop();
}

namespace {

// Collects one load for sendSynchronousRequest; a new response clears the data gathered so far,
// and done is set by either ending.
class SynchronousCollector final : public URLConnectionDelegate {
public:
    void didReceiveResponse(URLConnection&, const URLResponse& response) override
    {
        result.response = response;
        result.data.clear();
    }
    void didReceiveData(URLConnection&, Data&& piece) override { appendReceivedData(result.data, std::move(piece)); }
    void didFinishLoading(URLConnection&) override { done = true; }
    void didFailWithError(URLConnection&, const Error& error) override
    {
        result.error = error;
        done = true;
    }

    URLConnection::SynchronousResult result;
    bool done { false };
};

}

// Runs a connection to its end on the current thread by spinning the run loop in the synchronous
// mode, then returns the response, data or error collected.
URLConnection::SynchronousResult URLConnection::sendSynchronousRequest(const URLRequest& request)
{
    SynchronousResult refused;
    if (!canHandleRequest(request)) {
        refused.error = urlError(URLErrorUnsupportedURL, request.url().absoluteString());
        return refused;
    }
    // A request without a time-out still ends: its overall one applies.
    URLRequest bounded = request;
    // defaultOverallTimeout gives the overall limit when the request has none, so the loop below
    // always ends.
    if (bounded.overallTimeoutInterval() <= 0)
        bounded.setOverallTimeoutInterval(defaultOverallTimeout(bounded.timeoutInterval()));
    auto collector = std::make_shared<SynchronousCollector>();
    auto connection = std::shared_ptr<URLConnection>(new URLConnection(bounded, collector));
    // Set before start() so that startHop makes a private multi and the timers go into the
    // synchronous mode.
    connection->m_synchronous = true;
    connection->m_modes = { kSynchronousMode };
    connection->start();
    auto loop = RunLoop::current();
    // The time-out timers run on the loop's clock. Real waiting is bounded as well, so a
    // worker never hangs when that clock is a test's virtual one.
    const double realLimit = std::min(request.timeoutInterval() > 0 ? request.timeoutInterval() + 1 : bounded.overallTimeoutInterval() + 1,
        bounded.overallTimeoutInterval() + 1);
    const double realStart = MonotonicClock().now();
    // realLimit is the inactivity time-out plus one second when there is one, capped at the
    // overall one plus one; e.g. 30 and 120 give 31 real seconds.
    while (!collector->done) {
        double left = realLimit - (MonotonicClock().now() - realStart);
        if (left <= 0) {
            // fail reports through the collector, which sets done.
            connection->fail(urlError(URLErrorTimedOut, request.url().absoluteString()));
            break;
        }
        // At most 0.25 s per pass on the loop's clock, so the real limit is checked often.
        loop->runMode(kSynchronousMode, Clock::current().now() + std::min(left, 0.25), true);
    }
    // Nothing happens when the load already ended; otherwise the transfer stops with no delegate
    // call.
    connection->cancel();
    return std::move(collector->result);
}

}
