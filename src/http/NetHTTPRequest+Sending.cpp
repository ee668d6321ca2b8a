// Sending a request: the header fields, the exchange stream with its body, TLS and
// proxy settings, and the pool of persistent connections. Everything here runs on the
// request's thread (the network thread, or a synchronous caller's).

#include "http/NetHTTPRequest.h"

#include "http/NetHTTPRequestInternal.h"
#include "http/NetInputStream.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"

using namespace platform;
using nethttp::classState;
using platform::net::HTTPExchangeStream;

void NetHTTPRequest::addRequestHeader_value(const std::string& name, const std::string& value)
{
    m_requestHeaders.set(name, value);
}

void NetHTTPRequest::buildRequestHeaders()
{
    // Headers are built once per exchange. willRedirect clears the flag so the next place gets its
    // own set.
    if (m_haveBuiltRequestHeaders)
        return;
    m_haveBuiltRequestHeaders = true;
    // A request working for a main request copies that request's headers and adds nothing of its
    // own: no cookies, agent, encoding or Range.
    if (auto mainRequest = m_mainRequest.lock()) {
        for (const auto& [name, value] : mainRequest->m_requestHeaders.fields())
            addRequestHeader_value(name, value);
        return;
    }
    applyCookieHeader();
    if (!m_requestHeaders.has("User-Agent")) {
        // A caller-set User-Agent header wins, then m_userAgent, then the default. With none of
        // these, no User-Agent is sent.
        auto agent = m_userAgent ? m_userAgent : defaultUserAgentString();
        if (agent)
            addRequestHeader_value("User-Agent", *agent);
    }
    if (m_allowCompressedResponse)
        addRequestHeader_value("Accept-Encoding", "gzip");
    if (m_body.compresses())
        addRequestHeader_value("Content-Encoding", "gzip");
    // The partial size is refreshed from the temporary file just before use. Example: 4096 bytes
    // on disk send "bytes=4096-".
    updatePartialDownloadSize();
    if (m_partialDownloadSize > 0)
        addRequestHeader_value("Range", format("bytes=%llu-", static_cast<unsigned long long>(m_partialDownloadSize)));
}

int NetHTTPRequest::connectionID() const
{
    std::lock_guard lock(classState().connectionsLock);
    // After the record is released, this falls back to the last connection used.
    return m_connectionInfo ? m_connectionInfo->id : m_lastConnectionID;
}

std::size_t NetHTTPRequest::persistentConnectionCount()
{
    std::lock_guard lock(classState().connectionsLock);
    return classState().pool.size();
}

void NetHTTPRequest::expirePersistentConnections()
{
    std::lock_guard lock(classState().connectionsLock);
    auto& pool = classState().pool;
    const double now = nethttp::now();
    for (std::size_t index = 0; index < pool.size();) {
        auto& record = pool[index];
        // An idle record is dropped when it has no expiry or its expiry has passed. A record held
        // by a request is never dropped.
        if (!record->request && (!record->expires || *record->expires <= now)) {
            if (record->stream)
                record->stream->close();
            record->stream.reset();
            HTTPExchangeStream::closeConnections(record->key());
            // The index is not advanced after an erase, because the next record has moved into
            // this slot.
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        ++index;
    }
}

void NetHTTPRequest::startRequest()
{
    // The lock is held for the whole start, so a cancel cannot slip in halfway.
    std::lock_guard lock(m_cancelledLock);
    if (m_cancelled)
        return;
    requestStarted();
    resetForNewExchange();

    // A stream this request still holds (a time-out retry or a restart after a
    // challenge) goes once the new one is open.
    if (m_readStream)
        unscheduleReadStream();
    std::unique_ptr<HTTPExchangeStream> previousStream = std::move(m_readStream);
    m_readStreamIsScheduled = false;

    std::unique_ptr<net::BodyStream> body;
    // This fails when the body file cannot be read or when there is no request message.
    if (!makeBodyStream(body) || !m_request) {
        failWithError(errorWithCode(NetInternalErrorWhileBuildingRequestType, "Unable to create read stream"));
        return;
    }
    m_readStream = HTTPExchangeStream::create(*m_request, std::move(body));
    applyTLSAndProxySettings();
    std::unique_ptr<HTTPExchangeStream> pooledStream = takePersistentConnection();

    bool throttledUntilLater = false;
    if (isBandwidthThrottled()) {
        auto wakeUp = throttleWakeUpTime();
        // While throttled with a future wake-up time, the stream is left unscheduled here.
        throttledUntilLater = wakeUp && *wakeUp > nethttp::now();
    }
    if (!m_readStreamIsScheduled && !throttledUntilLater)
        scheduleReadStream();

    // The client is set even when the stream is not scheduled, so events reach this request once
    // it runs.
    setReadStreamClient();
    auto opened = m_readStream->open();

    // The new stream has taken over the connection.
    if (pooledStream)
        pooledStream->close();
    pooledStream.reset();
    if (previousStream)
        previousStream->close();
    previousStream.reset();

    if (!opened.ok()) {
        // Marking the connection unreusable makes destroyReadStream close the stream instead of
        // handing it to the pool.
        m_connectionCanBeReused = false;
        destroyReadStream();
        failWithError(errorWithCode(NetInternalErrorWhileBuildingRequestType, "Unable to start HTTP connection"));
        return;
    }
    // Progress is reset only for a request that has no main request.
    if (m_mainRequest.expired())
        resetProgressForNewExchange();
    m_lastActivityTime = nethttp::now();
    startStatusTimer();
}

void NetHTTPRequest::resetForNewExchange()
{
    m_downloadComplete = false;
    m_complete = false;
    m_totalBytesRead = 0;
    m_lastBytesRead = 0;
    // The original URL is kept from before the first redirect.
    if (m_redirectCount == 0)
        m_originalURL = m_url;
    // Upload progress already reported is taken back before a resend.
    if (m_lastBytesSent > 0)
        removeUploadProgressSoFar();
    m_lastBytesSent = 0;
    m_contentLength = 0;
    m_responseHeaders.reset();
    m_inflatedBytes = 0;
    // Downloads to a file keep no body in memory. m_partialDownloadSize is not reset here.
    if (!m_downloadDestinationPath)
        m_rawResponseData = Data {};
}

// The body to send: the file on disk (compressed when there is a compressed copy) or the
// body in memory; none for a request without one. False when the file cannot be read.
bool NetHTTPRequest::makeBodyStream(std::unique_ptr<net::BodyStream>& body)
{
    // A request without a body leaves `body` empty and still returns true.
    if (auto path = m_body.fileToSend()) {
        auto stream = NetInputStream::inputStreamWithFileAtPath_request(*path, self());
        if (!stream.ok())
            return false;
        body = std::move(stream.value());
    } else if (const Data* bytes = m_body.bytesToSend()) {
        body = NetInputStream::inputStreamWithData_request(*bytes, self());
    }
    return true;
}

void NetHTTPRequest::applyTLSAndProxySettings()
{
    if (text::toLowerASCII(m_url->scheme()) == "https") {
        net::TLSSettings tls;
        tls.validatesCertificateChain = m_validatesSecureCertificate;
        if (m_clientCertificateIdentity) {
            tls.clientCertificateFile = m_clientCertificateIdentity->first;
            tls.clientKeyFile = m_clientCertificateIdentity->second;
        }
        m_readStream->setTLSSettings(std::move(tls));
    }

    // A proxy is used only with a non-empty host and a nonzero port. A missing type is stored as
    // HTTP, and the None type sets no proxy.
    if (m_proxyHost && !m_proxyHost->empty() && m_proxyPort != 0) {
        if (!m_proxyType)
            m_proxyType = NetProxyType::HTTP;
        if (*m_proxyType == NetProxyType::SOCKS)
            m_readStream->setProxy(net::ProxySettings::socks5(*m_proxyHost, m_proxyPort));
        else if (*m_proxyType != NetProxyType::None)
            m_readStream->setProxy(net::ProxySettings::http(*m_proxyHost, m_proxyPort));
    }
}

// Binds the new stream to a pool record for its scheme, host and port (the one this
// request had, an idle one, or a new one) when the connection may persist; the open
// stream an idle record held, which the new stream takes over.
std::unique_ptr<HTTPExchangeStream> NetHTTPRequest::takePersistentConnection()
{
    // Expiring first keeps an outdated idle record from being picked below.
    expirePersistentConnections();
    std::lock_guard connections(classState().connectionsLock);
    // Without a host or scheme, persistence is turned off for this request, and the flag stays off
    // for later starts.
    if (m_url->host().empty() || m_url->scheme().empty()) {
        m_connectionInfo.reset();
        m_shouldAttemptPersistentConnection = false;
    }
    if (!m_shouldAttemptPersistentConnection) {
        m_readStream->setPersistentConnection(false);
        return nullptr;
    }
    auto& pool = classState().pool;
    const std::string& host = m_url->host();
    const std::string& scheme = m_url->scheme();
    const int port = m_url->port().value_or(0);
    // The current record is kept only for the same scheme, host and port and while it is
    // unexpired. An expired one also leaves the pool.
    if (m_connectionInfo) {
        bool matches = m_connectionInfo->host == host && m_connectionInfo->scheme == scheme && m_connectionInfo->port == port;
        if (!matches) {
            m_connectionInfo.reset();
        } else if (m_connectionInfo->expires && *m_connectionInfo->expires < nethttp::now()) {
            std::erase(pool, m_connectionInfo);
            m_connectionInfo.reset();
        }
    }
    if (!m_connectionInfo) {
        for (const auto& record : pool) {
            // The loop has no break, so the last matching idle record in the pool wins.
            if (!record->request && record->host == host && record->scheme == scheme && record->port == port)
                m_connectionInfo = record;
        }
    }
    std::unique_ptr<HTTPExchangeStream> pooledStream;
    if (m_connectionInfo && m_connectionInfo->stream)
        pooledStream = std::move(m_connectionInfo->stream);
    if (!m_connectionInfo) {
        auto record = std::make_shared<ConnectionRecord>();
        // Connection IDs are shared across all requests and grow by one for each new record.
        record->id = ++classState().lastConnectionID;
        record->host = host;
        record->port = port;
        record->scheme = scheme;
        pool.push_back(record);
        m_connectionInfo = record;
    }
    if (!m_requestID)
        m_requestID = ++classState().lastRequestID;
    // Marking the record with this request's ID keeps other requests from picking it while it is
    // in use.
    m_connectionInfo->request = m_requestID;
    m_lastConnectionID = m_connectionInfo->id;
    m_readStream->setPersistentConnection(true);
    m_readStream->setConnectionKey(m_connectionInfo->key());
    return pooledStream;
}

void NetHTTPRequest::resetProgressForNewExchange()
{
    if (m_shouldResetUploadProgress) {
        // Without accurate progress, the upload counts as one unit.
        incrementUploadSizeBy(m_showAccurateProgress ? static_cast<std::int64_t>(m_postLength) : 1);
        reportProgressFraction(ProgressTarget::Upload, 0, 1);
    }
    // A resumed download keeps its progress instead of starting over from zero.
    if (m_shouldResetDownloadProgress && m_partialDownloadSize == 0)
        reportProgressFraction(ProgressTarget::Download, 0, 1);
}

void NetHTTPRequest::setReadStreamClient()
{
    if (!m_readStream)
        return;
    // The weak pointer keeps the stream's callback from holding the request alive. Events after
    // the request is destroyed are dropped.
    std::weak_ptr<Operation> weak = weak_from_this();
    m_readStream->setClient([weak](HTTPExchangeStream::Event event) {
        if (auto operation = weak.lock())
            std::static_pointer_cast<NetHTTPRequest>(operation)->handleNetworkEvent(event);
    });
}

void NetHTTPRequest::scheduleReadStream()
{
    // The flag keeps runningRequestCount from being raised twice for one stream.
    if (!m_readStream || m_readStreamIsScheduled)
        return;
    {
        std::lock_guard connections(classState().connectionsLock);
        ++classState().runningRequestCount;
        if (classState().shouldUpdateNetworkActivityIndicator)
            showNetworkActivityIndicator();
    }
    m_lastActivityTime = nethttp::now();
    setReadStreamClient();
    m_readStream->scheduleInRunLoop(RunLoop::current(), m_runLoopMode);
    m_readStreamIsScheduled = true;
}

void NetHTTPRequest::unscheduleReadStream()
{
    if (!m_readStream || !m_readStreamIsScheduled)
        return;
    {
        std::lock_guard connections(classState().connectionsLock);
        --classState().runningRequestCount;
        // The indicator is hidden, on the main run loop, only when the last running request stops.
        if (classState().shouldUpdateNetworkActivityIndicator && classState().runningRequestCount == 0)
            RunLoop::main()->postBatched([] { hideNetworkActivityIndicatorAfterDelay(); });
    }
    // The client is cleared so that an unscheduled stream delivers no more events.
    m_readStream->setClient(nullptr);
    m_readStream->unscheduleFromRunLoop();
    m_readStreamIsScheduled = false;
}

void NetHTTPRequest::destroyReadStream()
{
    if (!m_readStream)
        return;
    unscheduleReadStream();
    // Reuse is decided by readResponseHeaders and cleared by failures to open, so this is the
    // stream's last step.
    if (!m_connectionCanBeReused) {
        m_readStream->close();
        m_readStream.reset();
        return;
    }
    // A reusable connection's stream stays open, held by its pool record, for the next
    // request to the same place.
    std::lock_guard connections(classState().connectionsLock);
    if (m_connectionInfo)
        m_connectionInfo->stream = std::move(m_readStream);
    m_readStream.reset();
}

bool NetHTTPRequest::retryUsingNewConnection()
{
    // Only one retry is allowed per request.
    if (m_retryCount != 0)
        return false;
    // The flag is raised only while cancelLoad runs.
    m_willRetryRequest = true;
    cancelLoad();
    m_willRetryRequest = false;
    {
        std::lock_guard connections(classState().connectionsLock);
        if (m_connectionInfo) {
            m_connectionInfo->request.reset();
            // The lost connection's record leaves the pool, so the restart gets a fresh record.
            std::erase(classState().pool, m_connectionInfo);
        }
        m_connectionInfo.reset();
    }
    ++m_retryCount;
    startRequest();
    return true;
}
