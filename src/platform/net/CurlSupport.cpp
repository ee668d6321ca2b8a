/*
 * Drives libcurl transfers from a run loop and fills in curl easy handles for requests. CurlMulti
 * wraps one multi handle. Through socketCallback and timerCallback, curl tells it which
 * descriptors to watch and when its next time-out is due. It turns these into run-loop fd sources
 * and a monotonic timerfd, and each wake-up calls action, which runs curl_multi_socket_action and
 * then finishStep to pump every transfer and report the ones that ended. Multis are shared per
 * thread by key or made private. The free functions set common options, the method, callbacks, TLS
 * and proxy on an easy handle, parse received header lines, and map curl codes to URL errors.
 */
#include "platform/net/CurlSupport.h"

#include "platform/foundation/CryptoLibrary.h"
#include "platform/foundation/Log.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/NetErrors.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

// Set up when the program starts (see CryptoLibrary.h).
[[maybe_unused]] static const bool kCurlCryptoReady = (platform::setUpCryptoLibrary(), true);

namespace platform::net::detail {

namespace {

std::int64_t monotonicNanoseconds()
{
    // Uses CLOCK_MONOTONIC, the same clock the timerfd is created on, so the absolute times passed
    // to armTimerFd line up with these readings.
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int socketCallback(CURL*, curl_socket_t fd, int what, void* user, void*)
{
    // `user` is the CurlMulti that the constructor set as CURLMOPT_SOCKETDATA. Returning 0 tells
    // curl the request was accepted.
    static_cast<CurlMulti*>(user)->onSocket(fd, what);
    return 0;
}

int timerCallback(CURLM*, long timeoutMs, void* user)
{
    // `user` is the CurlMulti set as CURLMOPT_TIMERDATA. Returning 0 tells curl the timer request
    // succeeded.
    static_cast<CurlMulti*>(user)->onTimer(timeoutMs);
    return 0;
}

// Keyed multi handles of this thread.
struct KeyedMultis {
    // thread_local keeps each thread's multis apart, so a keyed multi only ever serves the run
    // loop of the thread that made it. `order` records insertion order, oldest first, for
    // eviction.
    std::map<std::string, std::shared_ptr<CurlMulti>> byKey;
    std::vector<std::string> order;
};
thread_local KeyedMultis keyedMultis;
constexpr std::size_t kMaxKeyedMultis = 256;

// Adds the configured extra authority to the trust store of one TLS context.
CURLcode addExtraAuthority(CURL*, void* sslContext, void* fileName)
{
    auto* context = static_cast<SSL_CTX*>(sslContext);
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    // A file that fails to load is only logged. Returning CURLE_OK lets the handshake go on with
    // the default trust store alone.
    if (store && fileName && X509_STORE_load_file(store, static_cast<const char*>(fileName)) != 1)
        platform::log("TLS: could not load the extra certificate authority file");
    return CURLE_OK;
}

}

void CurlEasyCleanup::operator()(CURL* easy) const
{
    curl().easyCleanup(easy);
}

void CurlHeaderList::Free::operator()(curl_slist* list) const
{
    curl().slistFreeAll(list);
}

void CurlHeaderList::append(const std::string& line)
{
    // curl_slist_append returns the list's head, or null on failure, in which case the old list is
    // kept unchanged.
    if (curl_slist* longer = curl().slistAppend(m_list.get(), line.c_str())) {
        (void)m_list.release();
        m_list.reset(longer);
    }
}

struct CurlMulti::Socket {
    // The run-loop source watching this descriptor and the Readable/Writable events curl last
    // asked for.
    RunLoop::SourceId source { 0 };
    unsigned events { 0 };
};

CurlMulti::CurlMulti(std::shared_ptr<RunLoop> loop, std::vector<std::string> modes) : m_loop(std::move(loop)), m_modes(std::move(modes))
{
    // Both callbacks are installed before any handle is added, so curl's first socket and timer
    // requests reach this object.
    m_multi = curl().multiInit();
    setMultiFunction(m_multi, CURLMOPT_SOCKETFUNCTION, socketCallback);
    setMultiPointer(m_multi, CURLMOPT_SOCKETDATA, this);
    setMultiFunction(m_multi, CURLMOPT_TIMERFUNCTION, timerCallback);
    setMultiPointer(m_multi, CURLMOPT_TIMERDATA, this);
    // curl's own time-outs run on real time, also under a test's virtual clock; the
    // system's time-outs are run-loop timers kept by the transfers themselves.
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    registerTimerSource();
}

CurlMulti::~CurlMulti()
{
    // Sources and timers go first so the run loop cannot call into a half-destroyed object.
    // Handles are detached next, and then the callbacks are cleared before multiCleanup.
    m_loop->removeFdSource(m_timerSource);
    if (m_soonTimer)
        m_loop->removeTimer(m_soonTimer);
    for (auto& [fd, socket] : m_sockets)
        m_loop->removeFdSource(socket->source);
    m_sockets.clear();
    for (auto& [easy, owner] : m_transfers)
        curl().multiRemoveHandle(m_multi, easy);
    m_transfers.clear();
    // Closing the multi handle closes its cached connections; their socket callbacks
    // must not reach this object any more.
    setMultiFunction(m_multi, CURLMOPT_SOCKETFUNCTION, static_cast<curl_socket_callback>(nullptr));
    setMultiFunction(m_multi, CURLMOPT_TIMERFUNCTION, static_cast<curl_multi_timer_callback>(nullptr));
    curl().multiCleanup(m_multi);
    // The timerfd is closed last, after its source has been removed from the loop.
    if (m_timerFd >= 0)
        ::close(m_timerFd);
}

std::shared_ptr<CurlMulti> CurlMulti::forKey(const std::string& key)
{
    auto& multis = keyedMultis;
    auto found = multis.byKey.find(key);
    if (found != multis.byKey.end())
        return found->second;
    // When every key is still held elsewhere (use_count above 1), nothing is dropped and the map
    // grows past kMaxKeyedMultis.
    if (multis.byKey.size() >= kMaxKeyedMultis) {
        // Drop the oldest key nobody uses at the moment.
        for (auto it = multis.order.begin(); it != multis.order.end(); ++it) {
            auto entry = multis.byKey.find(*it);
            if (entry != multis.byKey.end() && entry->second.use_count() == 1) {
                multis.byKey.erase(entry);
                multis.order.erase(it);
                break;
            }
        }
    }
    // Keyed multis always serve the common run-loop modes of the current thread's loop.
    auto multi = std::shared_ptr<CurlMulti>(new CurlMulti(RunLoop::current(), { kCommonRunLoopModes }));
    multis.byKey[key] = multi;
    multis.order.push_back(key);
    return multi;
}

std::shared_ptr<CurlMulti> CurlMulti::makePrivate(std::vector<std::string> modes)
{
    return std::shared_ptr<CurlMulti>(new CurlMulti(RunLoop::current(), std::move(modes)));
}

void CurlMulti::forgetKey(const std::string& key)
{
    auto& multis = keyedMultis;
    multis.byKey.erase(key);
    std::erase(multis.order, key);
}

void CurlMulti::forgetAllKeys()
{
    keyedMultis.byKey.clear();
    keyedMultis.order.clear();
}

bool CurlMulti::add(CURL* easy, std::weak_ptr<CurlTransfer> owner)
{
    // The owner is recorded before the handle goes to curl, and the entry is undone if curl
    // refuses. A false return means the transfer was never added.
    m_transfers[easy] = std::move(owner);
    if (curl().multiAddHandle(m_multi, easy) != CURLM_OK) {
        m_transfers.erase(easy);
        return false;
    }
    return true;
}

void CurlMulti::remove(CURL* easy)
{
    // Handles that this multi does not hold are ignored, so a second remove for the same handle
    // does nothing.
    if (m_transfers.erase(easy))
        curl().multiRemoveHandle(m_multi, easy);
}

void CurlMulti::addMode(const std::string& mode)
{
    if (std::find(m_modes.begin(), m_modes.end(), mode) != m_modes.end())
        return;
    // The loop takes modes when a source is registered, so the timerfd source, a pending soon
    // timer and every socket source are registered again with the longer list.
    m_modes.push_back(mode);
    m_loop->removeFdSource(m_timerSource);
    registerTimerSource();
    if (m_soonTimer) {
        m_loop->removeTimer(m_soonTimer);
        m_soonTimer = 0;
        actSoon();
    }
    for (auto& [fd, socket] : m_sockets) {
        m_loop->removeFdSource(socket->source);
        registerSource(fd, *socket);
    }
}

void CurlMulti::kick()
{
    actSoon();
}

void CurlMulti::actNow()
{
    // Within action or finishStep, curl cannot be entered again, so the work is deferred to the
    // next loop turn instead.
    if (m_inAction || m_finishing > 0) {
        actSoon();
        return;
    }
    // Any pending soon timer is cancelled, since the step that runs now covers it.
    if (m_soonTimer) {
        m_loop->removeTimer(m_soonTimer);
        m_soonTimer = 0;
    }
    action(CURL_SOCKET_TIMEOUT, 0);
}

void CurlMulti::registerTimerSource()
{
    // The loop outlives no multi it serves: raw `this` is safe because the destructor
    // removes the source first (the same holds for the other sources and timers here).
    m_timerSource = m_loop->addFdSource(
        m_timerFd, RunLoop::Readable, [this](unsigned) { timerFdFired(); }, m_modes);
}

void CurlMulti::actSoon()
{
    // At most one zero-delay timer is ever pending. Its callback clears the id before acting so
    // that a later call can schedule another.
    if (m_soonTimer)
        return;
    m_soonTimer = m_loop->addTimer(
        0, RunLoop::Repeats::No,
        [this] {
            m_soonTimer = 0;
            action(CURL_SOCKET_TIMEOUT, 0);
        },
        m_modes);
}

void CurlMulti::armTimerFd(std::int64_t at)
{
    itimerspec when {};
    // `at` is absolute monotonic nanoseconds. For example, 2500000000 gives tv_sec 2 and tv_nsec
    // 500000000, which TFD_TIMER_ABSTIME reads as that point on the monotonic clock.
    when.it_value.tv_sec = at / 1000000000;
    when.it_value.tv_nsec = at % 1000000000;
    ::timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &when, nullptr);
    m_armedAt = at;
}

void CurlMulti::timerFdFired()
{
    std::uint64_t expirations;
    // Reading drains the expiration count so that the descriptor stops reporting Readable.
    [[maybe_unused]] ssize_t got = ::read(m_timerFd, &expirations, sizeof expirations);
    m_armedAt = -1;
    if (m_dueAt < 0)
        return; // Armed for a time-out curl has dropped since.
    if (monotonicNanoseconds() < m_dueAt) {
        armTimerFd(m_dueAt); // Armed for an earlier time-out: wait for the one due now.
        return;
    }
    action(CURL_SOCKET_TIMEOUT, 0);
}

void CurlMulti::registerSource(int fd, Socket& socket)
{
    socket.source = m_loop->addFdSource(
        fd, socket.events,
        [this, fd](unsigned ready) {
            // Run-loop readiness is translated into curl's CURL_CSELECT bits for this socket.
            int mask = 0;
            if (ready & RunLoop::Readable)
                mask |= CURL_CSELECT_IN;
            if (ready & RunLoop::Writable)
                mask |= CURL_CSELECT_OUT;
            action(fd, mask);
        },
        m_modes);
}

void CurlMulti::onSocket(int fd, int what)
{
    // curl no longer needs this descriptor: its source is removed and its entry dropped, and
    // unknown descriptors are ignored.
    if (what == CURL_POLL_REMOVE) {
        auto it = m_sockets.find(fd);
        if (it != m_sockets.end()) {
            m_loop->removeFdSource(it->second->source);
            m_sockets.erase(it);
        }
        return;
    }
    unsigned events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
        events |= RunLoop::Readable;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
        events |= RunLoop::Writable;
    // Creates an empty entry on first sight. A new socket gets a source, and a known one only has
    // its events changed.
    auto& socket = m_sockets[fd];
    if (!socket) {
        socket = std::make_unique<Socket>();
        socket->events = events;
        registerSource(fd, *socket);
    } else {
        socket->events = events;
        m_loop->updateFdSource(socket->source, events);
    }
}

void CurlMulti::onTimer(long timeoutMs)
{
    // A negative time-out is curl's request to drop its timer. Clearing m_dueAt makes an armed
    // timerfd that fires later do nothing.
    if (timeoutMs < 0) {
        m_dueAt = -1;
        return;
    }
    m_dueAt = monotonicNanoseconds() + std::int64_t(timeoutMs) * 1000000;
    // A zero time-out runs curl on the next loop turn rather than arming the timerfd.
    if (timeoutMs == 0) {
        actSoon();
        return;
    }
    // Re-arms only if nothing is armed or the armed time is later. Example: armed for 5 s and curl
    // asks for 2 s, so the timerfd moves to 2 s. If curl then asks for 10 s while 5 s is armed, it
    // is kept, and at 5 s timerFdFired sees the 10 s deadline is not due and re-arms for it.
    if (m_armedAt < 0 || m_armedAt > m_dueAt)
        armTimerFd(m_dueAt);
}

void CurlMulti::action(int fd, int events)
{
    if (m_inAction)
        return;
    // Holds a strong reference for the whole step, because transfers told of their end may drop
    // the last other reference to this multi.
    auto self = shared_from_this();
    m_inAction = true;
    int running = 0;
    curl().multiSocketAction(m_multi, fd, events, &running);
    m_inAction = false;
    // Counts finishStep as running so that actNow defers while owners are being pumped or told of
    // their end.
    ++m_finishing;
    finishStep();
    --m_finishing;
}

void CurlMulti::finishStep()
{
    // Collect what ended first: owners may remove handles while told.
    std::vector<std::pair<std::weak_ptr<CurlTransfer>, int>> done;
    int queued = 0;
    // Drains curl's message queue first. Only CURLMSG_DONE messages for handles this multi holds
    // are kept, paired with their result code.
    while (CURLMsg* message = curl().multiInfoRead(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        auto it = m_transfers.find(message->easy_handle);
        if (it != m_transfers.end())
            done.emplace_back(it->second, message->data.result);
    }
    // The owners are copied out because pump may add or remove handles in m_transfers. Expired
    // weak pointers are skipped.
    std::vector<std::weak_ptr<CurlTransfer>> owners;
    owners.reserve(m_transfers.size());
    for (auto& [easy, owner] : m_transfers)
        owners.push_back(owner);
    // Every live transfer is pumped after each step, not only those whose sockets were ready;
    // ended transfers are told last, in the order curl reported them.
    for (auto& weak : owners) {
        if (auto owner = weak.lock())
            owner->pump();
    }
    for (auto& [weak, code] : done) {
        if (auto owner = weak.lock())
            owner->transferDone(code);
    }
}

void applyCommonDefaults(CURL* easy)
{
    // NOSIGNAL keeps curl from using signals, which multi-threaded use requires. Only http and
    // https are allowed, for both first requests and redirects, and curl follows no redirects
    // itself.
    setLong(easy, CURLOPT_NOSIGNAL, 1L);
    setPointer(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    setPointer(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setLong(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty string turns proxy use off, including proxies named by the environment. applyProxy
    // sets a proxy only where one is configured.
    setPointer(easy, CURLOPT_PROXY, "");
    setPointer(easy, CURLOPT_NOPROXY, "");
    // Cached connections older than 3600 seconds are not reused, and connecting gives up after 300
    // seconds.
    setLong(easy, CURLOPT_MAXAGE_CONN, 3600L);
    setLong(easy, CURLOPT_CONNECTTIMEOUT, 300L);
    setLong(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 0L);
}

void applyMethod(CURL* easy, const std::string& method, const CurlUpload* upload)
{
    // HEAD is sent as a request without a body download, and any upload is ignored.
    if (method == "HEAD") {
        setLong(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (upload) {
        setLong(easy, CURLOPT_POST, 1L);
        if (upload->read) {
            setFunction(easy, CURLOPT_READFUNCTION, upload->read);
            setPointer(easy, CURLOPT_READDATA, upload->readData);
            // Streamed bodies are read through the callback with the known length, or -1 when the
            // length is unknown.
            setOffset(
                easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload->length ? static_cast<curl_off_t>(*upload->length) : -1));
        } else {
            // An in-memory body is passed as a pointer and size. curl reads the bytes during the
            // transfer, so the upload must outlive it.
            setOffset(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload->size));
            setPointer(easy, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(upload->bytes));
        }
        // Other methods with a body, such as PUT, keep the POST body handling but send their own
        // method name.
        if (method != "POST")
            setPointer(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        return;
    }
    setLong(easy, CURLOPT_HTTPGET, 1L);
    if (method != "GET")
        setPointer(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
}

void applyTransferCallbacks(
    CURL* easy, void* user, CurlDataFunction header, CurlDataFunction write, CurlProgressFunction progress, char* errorBuffer)
{
    setFunction(easy, CURLOPT_HEADERFUNCTION, header);
    setPointer(easy, CURLOPT_HEADERDATA, user);
    setFunction(easy, CURLOPT_WRITEFUNCTION, write);
    setPointer(easy, CURLOPT_WRITEDATA, user);
    setLong(easy, CURLOPT_NOPROGRESS, 0L);
    setFunction(easy, CURLOPT_XFERINFOFUNCTION, progress);
    setPointer(easy, CURLOPT_XFERINFODATA, user);
    setPointer(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    // Cleared so that a message left from an earlier use is not read as this transfer's error.
    errorBuffer[0] = '\0';
}

std::string headerListLine(const std::string& name, const std::string& value)
{
    // curl sends a "Name;" line as a header with an empty value, whereas "Name:" would remove the
    // header. For example, ("X-Empty", "") gives "X-Empty;".
    return value.empty() ? name + ";" : name + ": " + value;
}

std::string_view receivedHeaderLine(const char* data, std::size_t length)
{
    std::string_view line(data, length);
    // Header lines arrive from curl with their CR LF ending, which is stripped here. A blank line
    // becomes empty.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

int statusCodeOf(std::string_view statusLine)
{
    auto space = statusLine.find(' ');
    // Reads the three characters after the first space. "HTTP/1.1 404 Not Found" gives 404, while
    // a line with no space or no digits there gives 0.
    return space == std::string_view::npos ? 0 : std::atoi(std::string(statusLine.substr(space + 1, 3)).c_str());
}

void addReceivedHeaderField(HTTPHeaders& headers, std::string_view line)
{
    auto colon = line.find(':');
    // Lines without a colon, such as the status line or the blank end line, are skipped.
    if (colon == std::string_view::npos)
        return;
    std::string_view value = line.substr(colon + 1);
    // Only leading spaces and tabs are trimmed. For example, "Content-Type:  text/html" adds
    // ("Content-Type", "text/html").
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    headers.add(line.substr(0, colon), value);
}

void applyTLS(CURL* easy, const TLSSettings& settings, std::string& extraAuthorityStorage)
{
    long verify = settings.validatesCertificateChain ? 1L : 0L;
    setLong(easy, CURLOPT_SSL_VERIFYPEER, verify);
    // Host-name checking (2) follows peer checking, while a TLS proxy's certificate is always
    // checked whatever the settings say.
    setLong(easy, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    setLong(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    // A trust store is read for each connection, so a change of the extra authority
    // setting takes effect at once.
    setLong(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    if (auto file = TLSSettings::extraAuthorityFile()) {
        // curl keeps the pointer: the transfer owns the string.
        extraAuthorityStorage = *file;
        setFunction(easy, CURLOPT_SSL_CTX_FUNCTION, addExtraAuthority);
        setPointer(easy, CURLOPT_SSL_CTX_DATA, extraAuthorityStorage.c_str());
    } else {
        setFunction(easy, CURLOPT_SSL_CTX_FUNCTION, static_cast<curl_ssl_ctx_callback>(nullptr));
    }
    if (settings.hasClientIdentity()) {
        setPointer(easy, CURLOPT_SSLCERT, settings.clientCertificateFile.c_str());
        setPointer(
            easy, CURLOPT_SSLKEY, (settings.clientKeyFile.empty() ? settings.clientCertificateFile : settings.clientKeyFile).c_str());
    }
}

void applyProxy(CURL* easy, const ProxySettings& proxy, bool tunnel)
{
    if (!proxy.isSet()) {
        setPointer(easy, CURLOPT_PROXY, "");
        return;
    }
    // An IPv6 host is put in brackets before the port. For example, host "::1" with port 8080
    // gives "[::1]:8080".
    std::string address
        = (proxy.host.find(':') != std::string::npos ? "[" + proxy.host + "]" : proxy.host) + ":" + std::to_string(proxy.port);
    setPointer(easy, CURLOPT_PROXY, address.c_str());
    if (proxy.type == ProxySettings::Type::SOCKS5) {
        // With SOCKS5_HOSTNAME, the proxy resolves host names, and tunnelling is off because it
        // applies to HTTP proxies only.
        setLong(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5_HOSTNAME));
        setLong(easy, CURLOPT_HTTPPROXYTUNNEL, 0L);
    } else {
        setLong(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        setLong(easy, CURLOPT_HTTPPROXYTUNNEL, tunnel ? 1L : 0L);
    }
}

CurlFailure classifyCurlCode(int code, long osErrno)
{
    switch (static_cast<CURLcode>(code)) {
    case CURLE_OK:
        return { 0, FailureKind::Other };
    case CURLE_UNSUPPORTED_PROTOCOL:
        return { URLErrorUnsupportedURL, FailureKind::Other };
    case CURLE_URL_MALFORMAT:
        return { URLErrorBadURL, FailureKind::Other };
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return { URLErrorCannotFindHost, FailureKind::Other };
    case CURLE_COULDNT_CONNECT:
        // A refused connection counts as no network only when the OS error shows that the network
        // is unreachable or down.
        if (osErrno == ENETUNREACH || osErrno == ENETDOWN)
            return { URLErrorNotConnectedToInternet, FailureKind::Other };
        return { URLErrorCannotConnectToHost, FailureKind::Other };
    case CURLE_OPERATION_TIMEDOUT:
        return { URLErrorTimedOut, FailureKind::Other };
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        // These codes mean the connection dropped mid-transfer and are marked ConnectionLost,
        // apart from the TLS group below.
        return { URLErrorNetworkConnectionLost, FailureKind::ConnectionLost };
    case CURLE_WEIRD_SERVER_REPLY:
        return { URLErrorBadServerResponse, FailureKind::Other };
    case CURLE_TOO_MANY_REDIRECTS:
        return { URLErrorHTTPTooManyRedirects, FailureKind::Other };
    case CURLE_BAD_CONTENT_ENCODING:
        return { URLErrorCannotDecodeContentData, FailureKind::Other };
    case CURLE_ABORTED_BY_CALLBACK:
        return { URLErrorCancelled, FailureKind::Other };
    case CURLE_WRITE_ERROR:
        return { URLErrorCannotWriteToFile, FailureKind::Other };
    case CURLE_PEER_FAILED_VERIFICATION:
        return { URLErrorServerCertificateUntrusted, FailureKind::TLS };
    case CURLE_SSL_CERTPROBLEM:
        return { URLErrorClientCertificateRejected, FailureKind::TLS };
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return { URLErrorSecureConnectionFailed, FailureKind::TLS };
    // Any code not listed maps to URLErrorUnknown.
    default:
        return { URLErrorUnknown, FailureKind::Other };
    }
}

Error errorForCurlCode(int code, long osErrno, const std::string& failingURL, const std::string& detail)
{
    auto failure = classifyCurlCode(code, osErrno);
    // Without a detail, curl's own text for the code describes the error.
    Error error = urlError(failure.urlErrorCode, failingURL, detail.empty() ? curl().easyStrerror(static_cast<CURLcode>(code)) : detail);
    Dictionary info = error.userInfo();
    // The raw curl code is kept in the info, and a new Error is built with the same domain and
    // code and the extended info.
    info[kUnderlyingCodeKey] = static_cast<long>(code);
    return Error(error.domain(), error.code(), std::move(info));
}

}
