/*
 * Implements the life of one HTTP request. A request is constructed with defaults from the
 * process-wide ClassState, started on the shared queue, on the single request thread or
 * synchronously, built into a message in main, and ended through failWithError or requestFinished.
 * Shared settings live in classState() behind defaultsLock, connectionsLock and bandwidthLock.
 * Per-request fields are guarded by m_cancelledLock, which callees such as failWithError take
 * again while it is held. While the stream runs, a 0.25 s status timer calls checkRequestStatus
 * for throttling, time-outs, retries and upload progress. Every report to the delegate, the blocks
 * and the queue is posted to the main thread, and markAsFinished sends the operation state
 * changes.
 */
#include "http/NetHTTPRequest.h"

#include "http/NetDataDecompressor.h"
#include "http/NetHTTPRequestInternal.h"
#include "platform/foundation/Assertions.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UUID.h"

#include <algorithm>
#include <any>

using namespace platform;
using platform::net::HTTPExchangeStream;

namespace nethttp {

ClassState& classState()
{
    // Made once and kept for the process: requests may still report while it ends.
    static ClassState* state = new ClassState();
    return *state;
}

// Each factory tags its error with its own code; failWithError keeps the pooled connection for the
// authentication and too-much-redirection codes only.
Error timedOutError()
{
    return NetHTTPRequest::errorWithCode(NetRequestTimedOutErrorType, "The request timed out");
}
Error authenticationError()
{
    return NetHTTPRequest::errorWithCode(NetAuthenticationErrorType, "Authentication needed");
}
Error cancelledError()
{
    return NetHTTPRequest::errorWithCode(NetRequestCancelledErrorType, "The request was cancelled");
}
Error unableToCreateRequestError()
{
    return NetHTTPRequest::errorWithCode(NetUnableToCreateRequestErrorType, "Unable to create request (bad url?)");
}
Error tooMuchRedirectionError()
{
    return NetHTTPRequest::errorWithCode(NetTooMuchRedirectionErrorType, "The request failed because it redirected too many times");
}

// A fresh UUID per call keeps concurrent downloads in the temporary folder from sharing a file
// name.
std::string temporaryFilePath()
{
    return Folders::temporary() + "/" + makeUUIDString();
}

}

using nethttp::classState;

namespace {

// The target of the delayed "hide the activity indicator" call.
std::shared_ptr<const void> activityIndicatorToken()
{
    // Returns the same object on every call, so each delayed hide is posted with one shared
    // target.
    static auto token = std::make_shared<int>(0);
    return token;
}

// Default for the inflated-size cap: generous for real downloads, far below what a
// small compressed bomb expands to.
constexpr std::int64_t kDefaultMaximumInflatedBytes = 512ll * 1024 * 1024;
// Read through the http.maxResponseBytes setting; the constructor raises any value below 1 to 1.
constexpr std::int64_t kDefaultMaximumResponseBytes = 64ll * 1024 * 1024;
}

// Dispatches on the selector name. A selector that carries an argument is delivered only when the
// variant holds the matching type; a mismatch or an unknown selector is dropped without a call.
void NetHTTPRequestDelegate::performSelector(std::string_view selector, NetHTTPRequest& request, const NetSelectorArgument& argument)
{
    if (selector == NetSelector::requestStarted)
        requestStarted(request);
    else if (selector == NetSelector::didReceiveResponseHeaders && std::holds_alternative<net::HTTPHeaders>(argument))
        request_didReceiveResponseHeaders(request, std::get<net::HTTPHeaders>(argument));
    else if (selector == NetSelector::willRedirectToURL && std::holds_alternative<net::URL>(argument))
        request_willRedirectToURL(request, std::get<net::URL>(argument));
    else if (selector == NetSelector::requestRedirected)
        requestRedirected(request);
    else if (selector == NetSelector::didReceiveData && std::holds_alternative<Data>(argument))
        request_didReceiveData(request, std::get<Data>(argument));
    else if (selector == NetSelector::requestFinished)
        requestFinished(request);
    else if (selector == NetSelector::requestFailed)
        requestFailed(request);
    else if (selector == NetSelector::authenticationNeeded)
        authenticationNeededForRequest(request);
    else if (selector == NetSelector::proxyAuthenticationNeeded)
        proxyAuthenticationNeededForRequest(request);
}

// ---- Creation ----

NetHTTPRequest::NetHTTPRequest(std::optional<URL> url)
{
    // Defaults are copied at construction, so later calls to setDefaultTimeOutSeconds or
    // setDefaultCache leave existing requests unchanged.
    m_timeOutSeconds = defaultTimeOutSeconds();
    m_downloadCache = defaultCache();
    // A setting of 0 or below becomes 1; for example, -5 gives a cap of 1 byte.
    m_maximumInflatedSize
        = static_cast<std::uint64_t>(std::max<std::int64_t>(1, Settings::integer("http.maxInflatedBytes", kDefaultMaximumInflatedBytes)));
    m_maximumResponseSize
        = static_cast<std::uint64_t>(std::max<std::int64_t>(1, Settings::integer("http.maxResponseBytes", kDefaultMaximumResponseBytes)));
    setURL(std::move(url));
}

NetHTTPRequest::~NetHTTPRequest()
{
    // Clearing the authentication state first lets cancelLoad remove the temporary upload files,
    // which it keeps while authentication is pending.
    m_authenticationNeeded = NetAuthenticationState::None;
    m_serverChallenge.authentication.reset();
    m_proxyChallenge.authentication.reset();
    m_request.reset();
    cancelLoad();
    stopStatusTimer();
    releaseBlocksOnMainThread();
}

std::shared_ptr<NetHTTPRequest> NetHTTPRequest::requestWithURL(std::optional<URL> url)
{
    return std::make_shared<NetHTTPRequest>(std::move(url));
}

std::shared_ptr<NetHTTPRequest> NetHTTPRequest::requestWithURL_usingCache(std::optional<URL> url, std::shared_ptr<NetCacheDelegate> cache)
{
    return requestWithURL_usingCache_andCachePolicy(std::move(url), std::move(cache), NetCachePolicy::UseDefault);
}

std::shared_ptr<NetHTTPRequest> NetHTTPRequest::requestWithURL_usingCache_andCachePolicy(
    std::optional<URL> url, std::shared_ptr<NetCacheDelegate> cache, int policy)
{
    auto request = requestWithURL(std::move(url));
    // The caller hands the cache over; the request keeps it for its life.
    request->m_retainedCache = cache;
    // m_downloadCache is read through lock(), so m_retainedCache is what keeps the handed-over
    // cache alive.
    request->m_downloadCache = cache;
    request->m_cachePolicy = policy;
    return request;
}

// The copy gets the URL and the settings below, but not the cache, the cache policy or any run
// state, so it starts with the default cache like a new request.
std::shared_ptr<NetHTTPRequest> NetHTTPRequest::copy() const
{
    auto request = std::make_shared<NetHTTPRequest>(url());
    copySettingsInto(*request);
    return request;
}

// Only the source's lock is held; the target's lock is not taken.
void NetHTTPRequest::copySettingsInto(NetHTTPRequest& target) const
{
    std::lock_guard lock(m_cancelledLock);
    target.m_delegate = m_delegate;
    target.m_requestMethod = m_requestMethod;
    m_body.copySettingsInto(target.m_body);
    target.m_requestHeaders = m_requestHeaders;
    target.m_requestCookies = m_requestCookies;
    target.m_useCookiePersistence = m_useCookiePersistence;
    target.m_useKeychainPersistence = m_useKeychainPersistence;
    target.m_useSessionPersistence = m_useSessionPersistence;
    target.m_allowCompressedResponse = m_allowCompressedResponse;
    target.m_downloadDestinationPath = m_downloadDestinationPath;
    target.m_temporaryFileDownloadPath = m_temporaryFileDownloadPath;
    target.m_username = m_username;
    target.m_password = m_password;
    target.m_domain = m_domain;
    target.m_proxyUsername = m_proxyUsername;
    target.m_proxyPassword = m_proxyPassword;
    target.m_proxyDomain = m_proxyDomain;
    target.m_proxyHost = m_proxyHost;
    target.m_proxyPort = m_proxyPort;
    target.m_proxyType = m_proxyType;
    target.m_uploadProgressDelegate = m_uploadProgressDelegate;
    target.m_downloadProgressDelegate = m_downloadProgressDelegate;
    target.m_shouldPresentAuthenticationDialog = m_shouldPresentAuthenticationDialog;
    target.m_shouldPresentProxyAuthenticationDialog = m_shouldPresentProxyAuthenticationDialog;
    target.m_postLength = m_postLength;
    target.m_haveBuiltPostBody = m_haveBuiltPostBody;
    target.m_didStartSelector = m_didStartSelector;
    target.m_didFinishSelector = m_didFinishSelector;
    target.m_didFailSelector = m_didFailSelector;
    target.m_timeOutSeconds = m_timeOutSeconds;
    target.m_shouldResetDownloadProgress = m_shouldResetDownloadProgress;
    target.m_shouldResetUploadProgress = m_shouldResetUploadProgress;
    target.m_showAccurateProgress = m_showAccurateProgress;
    target.m_defaultResponseEncoding = m_defaultResponseEncoding;
    target.m_allowResumeForFileDownloads = m_allowResumeForFileDownloads;
    target.m_userInfo = m_userInfo;
    target.m_tag = m_tag;
    target.m_useHTTPVersionOne = m_useHTTPVersionOne;
    target.m_shouldRedirect = m_shouldRedirect;
    target.m_validatesSecureCertificate = m_validatesSecureCertificate;
    target.m_clientCertificateIdentity = m_clientCertificateIdentity;
    target.m_PACurl = m_PACurl;
    target.m_shouldPresentCredentialsBeforeChallenge = m_shouldPresentCredentialsBeforeChallenge;
    target.m_numberOfTimesToRetryOnTimeout = m_numberOfTimesToRetryOnTimeout;
    target.m_shouldUseRFC2616RedirectBehaviour = m_shouldUseRFC2616RedirectBehaviour;
    target.m_shouldAttemptPersistentConnection = m_shouldAttemptPersistentConnection;
    target.m_persistentConnectionTimeoutSeconds = m_persistentConnectionTimeoutSeconds;
    target.m_maximumInflatedSize = m_maximumInflatedSize;
    target.m_maximumResponseSize = m_maximumResponseSize;
}

// ---- Class state ----

std::shared_ptr<OperationQueue> NetHTTPRequest::sharedQueue()
{
    // Made once on first use; it runs at most four operations at a time.
    static std::shared_ptr<OperationQueue> queue = [] {
        auto made = OperationQueue::create();
        made->setName("NetHTTPRequest shared queue");
        made->setMaxConcurrentOperationCount(4);
        return made;
    }();
    return queue;
}

std::shared_ptr<Thread> NetHTTPRequest::threadForRequest()
{
    // One serving thread, started on first use, receives the work that start and
    // performOnRequestThread send to it.
    static std::shared_ptr<Thread> thread = Thread::startServing("NetHTTPRequest");
    return thread;
}

double NetHTTPRequest::defaultTimeOutSeconds()
{
    std::lock_guard lock(classState().defaultsLock);
    return classState().defaultTimeOutSeconds;
}

void NetHTTPRequest::setDefaultTimeOutSeconds(double seconds)
{
    std::lock_guard lock(classState().defaultsLock);
    classState().defaultTimeOutSeconds = seconds;
}

std::shared_ptr<NetCacheDelegate> NetHTTPRequest::defaultCache()
{
    std::lock_guard lock(classState().defaultsLock);
    return classState().defaultCache;
}

void NetHTTPRequest::setDefaultCache(std::shared_ptr<NetCacheDelegate> cache)
{
    std::lock_guard lock(classState().defaultsLock);
    classState().defaultCache = std::move(cache);
}

std::shared_ptr<NetInterfaceDelegate> NetHTTPRequest::interfaceDelegate()
{
    std::lock_guard lock(classState().defaultsLock);
    return classState().interfaceDelegate;
}

void NetHTTPRequest::setInterfaceDelegate(std::shared_ptr<NetInterfaceDelegate> delegate)
{
    std::lock_guard lock(classState().defaultsLock);
    classState().interfaceDelegate = std::move(delegate);
}

// The indicator is shown through the interface delegate, asked for on the main thread
// when the call runs (one set later still hears it).
static void setNetworkActivityIndicatorShown(bool visible)
{
    RunLoop::main()->postBatched([visible] {
        if (auto delegate = NetHTTPRequest::interfaceDelegate())
            delegate->setNetworkActivityIndicatorVisible(visible);
    });
}

void NetHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool update)
{
    std::lock_guard lock(classState().connectionsLock);
    classState().shouldUpdateNetworkActivityIndicator = update;
}

bool NetHTTPRequest::isNetworkInUse()
{
    std::lock_guard lock(classState().connectionsLock);
    return classState().runningRequestCount > 0;
}

void NetHTTPRequest::showNetworkActivityIndicator()
{
    setNetworkActivityIndicatorShown(true);
}

void NetHTTPRequest::hideNetworkActivityIndicator()
{
    setNetworkActivityIndicatorShown(false);
}

void NetHTTPRequest::hideNetworkActivityIndicatorAfterDelay()
{
    // After 0.5 s the indicator is hidden only if no request is running by then, so a request that
    // starts in the meantime keeps it shown.
    RunLoop::main()->performAfter(
        0.5, activityIndicatorToken(), "hideNetworkActivityIndicatorIfNeeeded", Value(), [] { hideNetworkActivityIndicatorIfNeeeded(); });
}

void NetHTTPRequest::hideNetworkActivityIndicatorIfNeeeded()
{
    std::lock_guard lock(classState().connectionsLock);
    if (classState().runningRequestCount == 0)
        hideNetworkActivityIndicator();
}

Error NetHTTPRequest::errorWithCode(long code, const std::string& description, const Error* underlying)
{
    // The description goes under kLocalizedDescriptionKey; an underlying error is attached only
    // when one is passed.
    Error error(kNetHTTPRequestErrorDomain, code, Dictionary { { kLocalizedDescriptionKey, description } });
    if (underlying)
        error.setUnderlying(*underlying);
    return error;
}

Result<void> NetHTTPRequest::removeFileAtPath(const std::string& path)
{
    // A file that is already gone counts as removed.
    if (!FileManager::fileExists(path))
        return Ok {};
    auto removed = FileManager::removeItem(path);
    if (removed.ok())
        return Ok {};
    // A failed removal is wrapped as NetFileManagementError, with the file system's error as the
    // underlying one.
    return errorWithCode(NetFileManagementError, format("Failed to delete file at path '%@'", path), &removed.error());
}

std::optional<Date> NetHTTPRequest::dateFromRFC1123String(const std::string& text)
{
    DateFormatter formatter;
    // The POSIX locale keeps English day and month names parsing whatever the user's locale.
    formatter.setLocale("en_US_POSIX");
    // The pattern follows the text. "Sun, 06 Nov 1994 08:49:37 GMT" has a comma and two colons,
    // giving "EEE, dd MMM yyyy HH:mm:ss z". "06 Nov 1994 08:49 GMT" gives "dd MMM yyyy HH:mm z".
    // Any colon count other than two drops the seconds.
    std::string dayName = text.find(',') != std::string::npos ? "EEE, " : "";
    std::size_t colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
    std::string seconds = colons == 2 ? ":ss" : "";
    formatter.setDateFormat(dayName + "dd MMM yyyy HH:mm" + seconds + " z");
    return formatter.dateFromString(text);
}

std::string NetHTTPRequest::base64forData(const Data& data)
{
    return base64Encode(data);
}

// ---- Accessors with logic ----

std::optional<net::URL> NetHTTPRequest::url() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_url;
}

void NetHTTPRequest::setURL(std::optional<URL> url)
{
    std::lock_guard lock(m_cancelledLock);
    // Setting the same URL changes nothing, so credentials already found are kept. A new URL drops
    // both challenges, the built message and any redirect target.
    if (url == m_url)
        return;
    m_url = std::move(url);
    m_serverChallenge.authentication.reset();
    m_proxyChallenge.authentication.reset();
    m_request.reset();
    m_redirectURL.reset();
}

std::string NetHTTPRequest::requestMethod() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_requestMethod;
}

void NetHTTPRequest::setRequestMethod(std::string method)
{
    std::lock_guard lock(m_cancelledLock);
    m_requestMethod = std::move(method);
    // POST, PUT or any body turns persistent connections off; choosing GET afterwards does not
    // turn them back on.
    if (m_requestMethod == "POST" || m_requestMethod == "PUT" || m_body.hasContent())
        m_shouldAttemptPersistentConnection = false;
}

std::shared_ptr<NetHTTPRequestDelegate> NetHTTPRequest::delegate() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_delegate.lock();
}

void NetHTTPRequest::setDelegate(std::weak_ptr<NetHTTPRequestDelegate> delegate)
{
    std::lock_guard lock(m_cancelledLock);
    m_delegate = std::move(delegate);
}

std::shared_ptr<NetRequestQueueObject> NetHTTPRequest::queue() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_queue;
}

void NetHTTPRequest::setQueue(std::shared_ptr<NetRequestQueueObject> queue)
{
    std::lock_guard lock(m_cancelledLock);
    m_queue = std::move(queue);
}

std::shared_ptr<NetProgressDelegate> NetHTTPRequest::uploadProgressDelegate() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_uploadProgressDelegate.lock();
}

void NetHTTPRequest::setUploadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate)
{
    std::lock_guard lock(m_cancelledLock);
    m_uploadProgressDelegate = std::move(delegate);
}

std::shared_ptr<NetProgressDelegate> NetHTTPRequest::downloadProgressDelegate() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_downloadProgressDelegate.lock();
}

void NetHTTPRequest::setDownloadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate)
{
    std::lock_guard lock(m_cancelledLock);
    m_downloadProgressDelegate = std::move(delegate);
}

void NetHTTPRequest::setClientCertificateIdentity(std::optional<std::pair<std::string, std::string>> identity)
{
    m_clientCertificateIdentity = std::move(identity);
}

std::optional<Error> NetHTTPRequest::error() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_error;
}

bool NetHTTPRequest::isExecuting() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_inProgress;
}

bool NetHTTPRequest::isFinished() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_finished;
}

bool NetHTTPRequest::isCancelled() const
{
    std::lock_guard lock(m_cancelledLock);
    return m_cancelled;
}

// The report methods call these blocks on the main thread, and releaseBlocksOnMainThread hands
// them back there.
void NetHTTPRequest::setStartedBlock(BasicBlock block)
{
    m_startedBlock = std::move(block);
}
void NetHTTPRequest::setHeadersReceivedBlock(HeadersBlock block)
{
    m_headersReceivedBlock = std::move(block);
}
void NetHTTPRequest::setCompletionBlock(BasicBlock block)
{
    m_completionBlock = std::move(block);
}
void NetHTTPRequest::setFailedBlock(BasicBlock block)
{
    m_failureBlock = std::move(block);
}
void NetHTTPRequest::setBytesReceivedBlock(SizeBlock block)
{
    m_bytesReceivedBlock = std::move(block);
}
void NetHTTPRequest::setBytesSentBlock(SizeBlock block)
{
    m_bytesSentBlock = std::move(block);
}
void NetHTTPRequest::setDownloadSizeIncrementedBlock(SizeIncrementBlock block)
{
    m_downloadSizeIncrementedBlock = std::move(block);
}
void NetHTTPRequest::setUploadSizeIncrementedBlock(SizeIncrementBlock block)
{
    m_uploadSizeIncrementedBlock = std::move(block);
}
void NetHTTPRequest::setDataReceivedBlock(DataBlock block)
{
    m_dataReceivedBlock = std::move(block);
}
void NetHTTPRequest::setAuthenticationNeededBlock(BasicBlock block)
{
    m_authenticationNeededBlock = std::move(block);
}
void NetHTTPRequest::setProxyAuthenticationNeededBlock(BasicBlock block)
{
    m_proxyAuthenticationNeededBlock = std::move(block);
}
void NetHTTPRequest::setRequestRedirectedBlock(BasicBlock block)
{
    m_requestRedirectedBlock = std::move(block);
}

// ---- Starting ----

void NetHTTPRequest::startAsynchronous()
{
    sharedQueue()->addOperation(self());
}

// Marks the request executing before main runs. Called off the request thread, it hops there, and
// the captured self() keeps the request alive until main has run.
void NetHTTPRequest::start()
{
    {
        std::lock_guard lock(m_cancelledLock);
        m_inProgress = true;
    }
    didChangeValueForKey("isExecuting");
    if (threadForRequest()->isCurrent())
        main();
    else
        threadForRequest()->perform([self = self()] { self->main(); });
}

void NetHTTPRequest::performStartForQueue(std::function<void()> start)
{
    threadForRequest()->perform(std::move(start));
}

void NetHTTPRequest::startSynchronous()
{
    {
        std::lock_guard lock(m_cancelledLock);
        m_isSynchronous = true;
        // The status timer is added in m_runLoopMode, so the loop below fires it along with this
        // request's work.
        m_runLoopMode = kNetHTTPRequestRunLoopMode;
        m_inProgress = true;
    }
    // keep holds the request alive while the loop spins, even if every other owner lets go.
    auto keep = self();
    if (!isCancelled() && !m_complete) {
        main();
        auto loop = RunLoop::current();
        // Spins in 0.25 s slices until a finish or failure sets m_complete. A request already
        // cancelled or complete skips straight to clearing m_inProgress.
        while (!m_complete)
            loop->runMode(m_runLoopMode, Clock::current().now() + 0.25, true);
    }
    std::lock_guard lock(m_cancelledLock);
    m_inProgress = false;
}

void NetHTTPRequest::main()
{
    std::lock_guard lock(m_cancelledLock);
    // An error set before start, such as a failed body build, ends the request at once with no
    // network call.
    if (m_error) {
        m_complete = true;
        markAsFinished();
        return;
    }
    m_complete = false;
    m_didUseCachedResponse = false;
    if (!m_url) {
        failWithError(nethttp::unableToCreateRequestError());
        return;
    }
    auto mainRequest = m_mainRequest.lock();
    // Only a request with no live main request builds its body; a failed build has already set
    // m_error.
    if (!mainRequest) {
        buildPostBody();
        if (m_error)
            return;
    }
    // Only GET requests use the cache; any other method drops it for this request.
    if (m_requestMethod != "GET")
        m_downloadCache.reset();

    auto message
        = net::HTTPMessage::request(m_requestMethod, *m_url, m_useHTTPVersionOne ? net::HTTPVersion::V1_0 : net::HTTPVersion::V1_1);
    if (!message.ok()) {
        failWithError(nethttp::unableToCreateRequestError());
        return;
    }
    m_request = std::move(message.value());

    if (mainRequest)
        mainRequest->buildRequestHeaders();
    buildRequestHeaders();

    if (auto cache = m_downloadCache.lock()) {
        // UseDefault is replaced by the cache's own policy, so a later run of main finds it
        // already resolved.
        if (m_cachePolicy == NetCachePolicy::UseDefault)
            m_cachePolicy = cache->defaultCachePolicy();
        // Usable cached data answers the request with no network call.
        if (cache->canUseCachedDataForRequest(*this)) {
            useDataFromCache();
            return;
        }
        // With either ask-the-server policy, the stored Etag and Last-Modified become
        // If-None-Match and If-Modified-Since, so the server can answer that nothing changed.
        if (m_cachePolicy & (NetCachePolicy::AskServerIfModifiedWhenStale | NetCachePolicy::AskServerIfModified)) {
            if (auto stored = cache->cachedResponseHeadersForURL(*m_url)) {
                if (auto etag = stored->get("Etag"))
                    addRequestHeader_value("If-None-Match", *etag);
                if (auto modified = stored->get("Last-Modified"))
                    addRequestHeader_value("If-Modified-Since", *modified);
            }
        }
    }

    // The proxy is decided first, so that credentials a proxy accepted before go ahead
    // of this request too.
    const bool startNow = configureProxies();
    // applyAuthorizationHeader may set m_error, which ends main here.
    applyAuthorizationHeader();
    if (m_error)
        return;

    for (const auto& [name, value] : m_requestHeaders.fields()) {
        // A field that could split the message is refused, and the request with it.
        if (!m_request->setHeaderField(name, value).ok()) {
            failWithError(
                errorWithCode(NetInternalErrorWhileBuildingRequestType, format("Unable to add the request header field '%@'", name)));
            return;
        }
    }

    // When configureProxies does not start the request at once, a PAC URL leads to fetching the
    // PAC file; with neither, main starts nothing.
    if (startNow)
        startRequest();
    else if (m_PACurl)
        fetchPACFile();
}

// ---- Status timer and time-out ----

void NetHTTPRequest::startStatusTimer()
{
    // Stops any earlier timer first, so a restart never leaves two running.
    stopStatusTimer();
    // Remembers the run loop, so stopStatusTimer removes the timer from the loop it was added to.
    m_streamRunLoop = RunLoop::current();
    // The timer holds only a weak reference, so it never keeps a request alive; once the request
    // is gone, a firing does nothing.
    std::weak_ptr<Operation> weak = weak_from_this();
    m_statusTimer = m_streamRunLoop->addTimer(0.25, RunLoop::Repeats::Yes,
        [weak] {
            if (auto operation = weak.lock())
                std::static_pointer_cast<NetHTTPRequest>(operation)->updateStatus();
        },
        { m_runLoopMode });
}

void NetHTTPRequest::stopStatusTimer()
{
    if (m_statusTimer && m_streamRunLoop)
        m_streamRunLoop->removeTimer(m_statusTimer);
    // 0 marks no timer, so a second stop does nothing.
    m_statusTimer = 0;
}

void NetHTTPRequest::updateStatus()
{
    // keep holds the request in case checkRequestStatus lets its last other owner go.
    auto keep = self();
    checkRequestStatus();
    std::lock_guard lock(m_cancelledLock);
    // The timer stops itself once the request is no longer in progress.
    if (!m_inProgress)
        stopStatusTimer();
}

void NetHTTPRequest::checkRequestStatus()
{
    std::unique_lock lock(m_cancelledLock);
    if (m_cancelled || m_complete)
        return;
    performThrottling();
    if (shouldTimeOut()) {
        // Retries end once m_retryCount reaches the allowed count. With 2 allowed, counts 0 and 1
        // retry, and the third time-out fails with the time-out error.
        if (m_numberOfTimesToRetryOnTimeout <= m_retryCount) {
            failWithError(nethttp::timedOutError());
            cancelLoad();
            m_complete = true;
            return;
        }
        updatePartialDownloadSize();
        // A retry resumes after the bytes already written: 10240 of them give "Range:
        // bytes=10240-". A failure to set the field is ignored.
        if (m_partialDownloadSize > 0 && m_request)
            (void)m_request->setHeaderField("Range", format("bytes=%llu-", static_cast<unsigned long long>(m_partialDownloadSize)));
        ++m_retryCount;
        unscheduleReadStream();
        startRequest();
        return;
    }
    if (m_readStream) {
        // Upload progress is read from the stream; new bytes since the last check count as
        // activity and toward this second's bandwidth.
        if (m_postLength > 0) {
            m_lastBytesSent = m_totalBytesSent;
            m_totalBytesSent = m_readStream->requestBytesWritten();
            if (m_totalBytesSent > m_lastBytesSent) {
                m_lastActivityTime = nethttp::now();
                incrementBandwidthUsedInLastSecond(m_totalBytesSent - m_lastBytesSent);
            }
        }
        updateProgressIndicators();
    }
}

bool NetHTTPRequest::shouldTimeOut()
{
    // Only a scheduled stream with recorded activity and a positive time-out can time out, so a
    // stream unscheduled by throttling never does.
    if (!m_readStream || !m_readStreamIsScheduled || !m_lastActivityTime || m_timeOutSeconds <= 0)
        return false;
    double idle = nethttp::now() - *m_lastActivityTime;
    if (idle <= m_timeOutSeconds)
        return false;
    // A request with no body times out as soon as it is idle past the limit.
    if (m_postLength == 0)
        return true;
    // Once more than the first send buffer has gone out, the plain limit applies. Before that, the
    // wait may reach 1.5 times the limit, for example 15 s for a 10 s time-out.
    if (m_uploadBufferSize > 0 && m_totalBytesSent > m_uploadBufferSize)
        return true;
    // The first send buffer is filled at once and may take long to drain.
    return idle > 1.5 * m_timeOutSeconds;
}

// ---- Stopping ----

void NetHTTPRequest::performOnRequestThread(std::function<void()> call)
{
    // A synchronous request is driven by m_streamRunLoop, the run loop its status timer was added
    // to. When that is unset or the request is asynchronous, the shared request thread gets the
    // call.
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(m_cancelledLock);
        if (m_isSynchronous)
            loop = m_streamRunLoop;
    }
    if (loop)
        loop->post(std::move(call));
    else
        threadForRequest()->perform(std::move(call));
}

void NetHTTPRequest::cancel()
{
    // Cancelling always hops to the request's own thread; self() keeps the request alive until the
    // cancel runs.
    performOnRequestThread([self = self()] { self->cancelOnRequestThread(); });
}

void NetHTTPRequest::clearDelegatesAndCancel()
{
    {
        std::lock_guard lock(m_cancelledLock);
        // Clearing the delegates, the queue and the blocks before cancelling means the cancel
        // error reaches no one.
        m_delegate.reset();
        m_queue.reset();
        m_downloadProgressDelegate.reset();
        m_uploadProgressDelegate.reset();
        releaseBlocksOnMainThread();
    }
    cancel();
}

void NetHTTPRequest::cancelOnRequestThread()
{
    auto keep = self();
    std::lock_guard lock(m_cancelledLock);
    // A second cancel, or a cancel after completion, does nothing.
    if (m_cancelled || m_complete)
        return;
    // failWithError runs while m_cancelled is still false, because it returns before reporting
    // once m_cancelled is set.
    failWithError(nethttp::cancelledError());
    m_complete = true;
    cancelLoad();
    m_cancelled = true;
    didChangeValueForKey("isCancelled");
}

void NetHTTPRequest::cancelLoad()
{
    // The stream ends first; data held in memory is then dropped unless the request completed.
    destroyReadStream();
    if (m_rawResponseData) {
        if (!m_complete)
            m_rawResponseData.reset();
    } else if (m_temporaryFileDownloadPath) {
        if (m_fileDownloadOutputStream) {
            std::fclose(m_fileDownloadOutputStream);
            m_fileDownloadOutputStream = nullptr;
        }
        if (m_inflatedFileDownloadOutputStream) {
            std::fclose(m_inflatedFileDownloadOutputStream);
            m_inflatedFileDownloadOutputStream = nullptr;
        }
        // A cancel or a time-out has marked the request complete already (failWithError
        // does), so whether the body arrived decides: a partial download is removed.
        if (!m_downloadComplete) {
            // With resume allowed, the partial download stays on disk; the uncompressed copy is
            // removed either way.
            if (!m_allowResumeForFileDownloads)
                removeTemporaryDownloadFile();
            removeTemporaryUncompressedDownloadFile();
        }
    }
    // Temporary upload files stay while authentication is pending or a retry is coming, since both
    // send the body again.
    if (m_authenticationNeeded == NetAuthenticationState::None && !m_willRetryRequest && m_body.madeTemporaryFile()) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
        m_body.forgetTemporaryFile();
    }
}

bool NetHTTPRequest::removeTemporaryDownloadFile()
{
    // The path is forgotten even when removal fails; the failure goes to failWithError and the
    // result is false.
    bool ok = true;
    if (m_temporaryFileDownloadPath) {
        if (auto removed = removeFileAtPath(*m_temporaryFileDownloadPath); !removed.ok()) {
            failWithError(removed.error());
            ok = false;
        }
        m_temporaryFileDownloadPath.reset();
    }
    return ok;
}

bool NetHTTPRequest::removeTemporaryUncompressedDownloadFile()
{
    bool ok = true;
    if (m_temporaryUncompressedDataDownloadPath) {
        if (auto removed = removeFileAtPath(*m_temporaryUncompressedDataDownloadPath); !removed.ok()) {
            failWithError(removed.error());
            ok = false;
        }
        m_temporaryUncompressedDataDownloadPath.reset();
    }
    return ok;
}

bool NetHTTPRequest::removeTemporaryUploadFile()
{
    auto removed = m_body.removeFile();
    if (!removed.ok())
        failWithError(removed.error());
    return removed.ok();
}

bool NetHTTPRequest::removeTemporaryCompressedUploadFile()
{
    auto removed = m_body.removeCompressedFile();
    if (!removed.ok())
        failWithError(removed.error());
    return removed.ok();
}

// ---- The end of a request ----

void NetHTTPRequest::failWithError(const Error& error)
{
    std::lock_guard lock(m_cancelledLock);
    // Marks the request complete before anything else, so the status timer and a startSynchronous
    // loop stop waiting on it.
    m_complete = true;
    // Any error other than authentication or too much redirection takes the connection out of the
    // pool, detaches it from this request and marks it not reusable.
    if (error.code() != NetAuthenticationErrorType && error.code() != NetTooMuchRedirectionErrorType) {
        {
            std::lock_guard connections(classState().connectionsLock);
            if (m_connectionInfo) {
                m_connectionInfo->request.reset();
                std::erase(classState().pool, m_connectionInfo);
            }
        }
        // The connection leaves the pool, so its stream closes here, on the thread that
        // drives it, rather than wherever the request's last owner lets go of it.
        m_connectionCanBeReused = false;
        destroyReadStream();
    }
    // For the two kept kinds, a reusable connection's expiry is pushed to now plus the
    // persistent-connection time-out.
    if (m_connectionCanBeReused && m_connectionInfo) {
        std::lock_guard connections(classState().connectionsLock);
        m_connectionInfo->expires = nethttp::now() + m_persistentConnectionTimeoutSeconds;
    }
    // Only the first error is stored and reported; a cancelled request reports nothing more.
    if (m_cancelled || m_error)
        return;
    if (auto cache = m_downloadCache.lock()) {
        // With FallbackToCacheIfLoadFails and usable cached data, the cache answers instead and no
        // error is stored.
        if ((m_cachePolicy & NetCachePolicy::FallbackToCacheIfLoadFails) && cache->canUseCachedDataForRequest(*this)) {
            useDataFromCache();
            return;
        }
    }
    m_error = error;
    if (m_isPACFileRequest && m_PACFileCompletion) {
        // The PAC completion is taken out before it is called, so it runs once; the error stays on
        // this request and no failure report goes out.
        std::exchange(m_PACFileCompletion, nullptr)();
        if (m_inProgress)
            markAsFinished();
        return;
    }
    // A request being destroyed (its temporary files failing to go) reports to nobody.
    auto reporter = std::static_pointer_cast<NetHTTPRequest>(weak_from_this().lock());
    if (!reporter)
        return;
    // A sub-request hands its error to its main request, which then reports the failure.
    if (auto mainRequest = m_mainRequest.lock()) {
        std::lock_guard mainLock(mainRequest->m_cancelledLock);
        mainRequest->m_error = error;
        reporter = mainRequest;
    }
    reporter->performOnMainThread([reporter] { reporter->reportFailure(); });
    if (m_inProgress)
        markAsFinished();
}

void NetHTTPRequest::requestFinished()
{
    // Nothing is reported after an error or for a request with a live main request.
    if (m_error || !m_mainRequest.expired())
        return;
    if (m_isPACFileRequest && m_PACFileCompletion) {
        std::exchange(m_PACFileCompletion, nullptr)();
        return;
    }
    performOnMainThread([self = self()] { self->reportFinished(); });
}

void NetHTTPRequest::markAsFinished()
{
    auto keep = self();
    // The previous state is read under the lock and the notifications go out after it is released,
    // each one only when its state actually changed.
    bool wasFinished;
    bool wasInProgress;
    {
        std::lock_guard lock(m_cancelledLock);
        wasFinished = m_finished;
        wasInProgress = m_inProgress;
        m_inProgress = false;
        m_finished = true;
    }
    if (wasInProgress)
        didChangeValueForKey("isExecuting");
    if (!wasFinished)
        didChangeValueForKey("isFinished");
}

// ---- Reports on the main thread ----

void NetHTTPRequest::performOnMainThread(std::function<void()> call)
{
    // Batched: what one turn of the network thread reports wakes the main thread once,
    // after the turn has let go of the request's lock.
    if (RunLoop::isMainThread())
        call();
    else
        RunLoop::main()->postBatched(std::move(call));
}

void NetHTTPRequest::sendToDelegate(const std::string& selector, const NetSelectorArgument& argument)
{
    // Requires the main thread; an empty selector, or one the delegate does not respond to, calls
    // nothing.
    VERIFY_MAIN_THREAD();
    auto target = delegate();
    if (target && !selector.empty() && target->respondsToSelector(selector))
        target->performSelector(selector, *this, argument);
}

void NetHTTPRequest::sendToQueue(const char* selector, const NetSelectorArgument& argument)
{
    VERIFY_MAIN_THREAD();
    auto target = queue();
    if (target && target->respondsToSelector(selector))
        target->performSelector(selector, *this, argument);
}

// Order: the delegate first, then the block, then the queue; reportFailure keeps the same order.
void NetHTTPRequest::reportFinished()
{
    sendToDelegate(m_didFinishSelector, {});
    if (m_completionBlock)
        m_completionBlock();
    sendToQueue(NetSelector::requestFinished, {});
}

void NetHTTPRequest::reportFailure()
{
    sendToDelegate(m_didFailSelector, {});
    if (m_failureBlock)
        m_failureBlock();
    sendToQueue(NetSelector::requestFailed, {});
}

void NetHTTPRequest::requestStarted()
{
    performOnMainThread([self = self()] {
        // The checks run on the main thread, so an error set before then suppresses the start
        // report; requests with a main request report nothing.
        if (self->error() || self->mainRequest())
            return;
        self->sendToDelegate(self->m_didStartSelector, {});
        if (self->m_startedBlock)
            self->m_startedBlock();
        self->sendToQueue(NetSelector::requestStarted, {});
    });
}

void NetHTTPRequest::requestReceivedResponseHeaders(const HTTPHeaders& headers)
{
    performOnMainThread([self = self(), headers] {
        if (self->error() || self->mainRequest())
            return;
        self->sendToDelegate(self->m_didReceiveResponseHeadersSelector, headers);
        if (self->m_headersReceivedBlock)
            self->m_headersReceivedBlock(headers);
        self->sendToQueue(NetSelector::didReceiveResponseHeaders, headers);
    });
}

void NetHTTPRequest::requestWillRedirectToURL(const URL& url)
{
    performOnMainThread([self = self(), url] {
        if (self->error() || self->mainRequest())
            return;
        self->sendToDelegate(self->m_willRedirectSelector, url);
        self->sendToQueue(NetSelector::willRedirectToURL, url);
    });
}

void NetHTTPRequest::requestRedirected()
{
    performOnMainThread([self = self()] {
        if (self->error() || self->mainRequest())
            return;
        self->sendToDelegate(NetSelector::requestRedirected, {});
        if (self->m_requestRedirectedBlock)
            self->m_requestRedirectedBlock();
    });
}

void NetHTTPRequest::passOnReceivedData(const Data& data)
{
    // Unlike the other reports, data is passed on even after an error or for a request with a main
    // request.
    performOnMainThread([self = self(), data] {
        self->sendToDelegate(self->m_didReceiveDataSelector, data);
        if (self->m_dataReceivedBlock)
            self->m_dataReceivedBlock(data);
    });
}

void NetHTTPRequest::releaseBlocksOnMainThread()
{
    // Each set block is moved into a shared vector of std::any and its field cleared, so the
    // fields empty at once while the callables live until the main thread clears the vector.
    auto blocks = std::make_shared<std::vector<std::any>>();
    auto take = [&](auto& block) {
        if (block) {
            blocks->emplace_back(std::move(block));
            block = nullptr;
        }
    };
    take(m_completionBlock);
    take(m_failureBlock);
    take(m_startedBlock);
    take(m_headersReceivedBlock);
    take(m_bytesReceivedBlock);
    take(m_bytesSentBlock);
    take(m_downloadSizeIncrementedBlock);
    take(m_uploadSizeIncrementedBlock);
    take(m_dataReceivedBlock);
    take(m_proxyAuthenticationNeededBlock);
    take(m_authenticationNeededBlock);
    take(m_requestRedirectedBlock);
    if (blocks->empty())
        return;
    // The blocks' last references go on the main thread, where they were made.
    if (RunLoop::isMainThread())
        blocks->clear();
    else
        RunLoop::main()->postBatched([blocks] { blocks->clear(); });
}
