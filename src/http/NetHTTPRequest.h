#pragma once

// NetHTTPRequest: one HTTP request, run as an operation. It builds the request message,
// sends it over an exchange stream, reads the answer into memory, into a file or to its
// delegate, and reports start, headers, redirects, data, progress, success and failure
// on the main thread: exactly one of requestFinished: or requestFailed: per request, a
// cancel as requestFailed: with code 4, and nothing at all after
// clearDelegatesAndCancel().
//
// Threads: every asynchronous request does its network work on the one network thread
// of the class (threadForRequest()); the shared queue starts at most four at once, each
// by a call on that thread (no hop through a queue worker). A synchronous request works
// on its caller's thread, serving that thread's run loop in its own mode until it is
// done.
//
// Locks: each request's cancelledLock (recursive) guards its state while the network
// thread works on it; the class-wide locks (connections, progress, session cookies and
// credentials, bandwidth) are always taken after it, never before.
//
// The implementation is split by concern: NetHTTPRequest.cpp (object, life cycle,
// reports), +Sending (headers, streams, persistent connections), +Response (reading,
// redirects, files), +Progress, +Authentication, +Proxies, +Cookies, +Body (with
// NetRequestBody, which holds the body), +Utilities (user agent, MIME types, bandwidth).

#include "http/NetCacheDelegate.h"
#include "http/NetHTTPAuthentication.h"
#include "http/NetHTTPRequestDelegate.h"
#include "http/NetInterfaceDelegate.h"
#include "http/NetRequestBody.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "platform/net/Cookie.h"
#include "platform/net/HTTPExchangeStream.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/URL.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class NetDataDecompressor;
class NetInputStream;

inline constexpr const char* kNetHTTPRequestErrorDomain = "NetHTTPRequestErrorDomain";
inline constexpr const char* kNetHTTPRequestRunLoopMode = "NetHTTPRequestRunLoopMode";
// The underlying-error key of the errors (the platform's name for it).
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

enum NetHTTPRequestErrorType : long {
    NetConnectionFailureErrorType = 1,
    NetRequestTimedOutErrorType = 2,
    NetAuthenticationErrorType = 3,
    NetRequestCancelledErrorType = 4,
    NetUnableToCreateRequestErrorType = 5,
    NetInternalErrorWhileBuildingRequestType = 6,
    NetInternalErrorWhileApplyingCredentialsType = 7,
    NetFileManagementError = 8,
    NetTooMuchRedirectionErrorType = 9,
    NetCompressionError = 11,
};

// Whether a challenge is pending, and from whom.
enum class NetAuthenticationState { None = 0, Server = 1, Proxy = 2 };

// The proxy kinds a request may be told to use.
namespace NetProxyType {
inline constexpr const char* HTTP = "kCFProxyTypeHTTP";
inline constexpr const char* HTTPS = "kCFProxyTypeHTTPS";
inline constexpr const char* SOCKS = "kCFProxyTypeSOCKS";
inline constexpr const char* None = "kCFProxyTypeNone";
}

class NetHTTPRequest : public platform::Operation {
public:
    using URL = platform::net::URL;
    using HTTPHeaders = platform::net::HTTPHeaders;
    using Cookie = platform::net::Cookie;
    using Data = platform::Data;
    using Error = platform::Error;

    using BasicBlock = std::function<void()>;
    using HeadersBlock = std::function<void(const HTTPHeaders&)>;
    using SizeBlock = std::function<void(std::int64_t amount, std::uint64_t total)>;
    using SizeIncrementBlock = std::function<void(std::int64_t amount)>;
    using DataBlock = std::function<void(const Data&)>;

    // initWithURL: the defaults of a new request. Requests live in shared pointers.
    explicit NetHTTPRequest(std::optional<URL> url);
    ~NetHTTPRequest() override;

    static std::shared_ptr<NetHTTPRequest> requestWithURL(std::optional<URL> url);
    static std::shared_ptr<NetHTTPRequest> requestWithURL_usingCache(std::optional<URL> url, std::shared_ptr<NetCacheDelegate> cache);
    static std::shared_ptr<NetHTTPRequest> requestWithURL_usingCache_andCachePolicy(
        std::optional<URL> url, std::shared_ptr<NetCacheDelegate> cache, int policy);
    // copyWithZone: a new request with the settings (not the answer) of this one.
    virtual std::shared_ptr<NetHTTPRequest> copy() const;

    // ---- Starting and stopping ----
    void startAsynchronous();
    void start() override;
    // The queue's start() runs on the network thread, which begins the request at once.
    void performStartForQueue(std::function<void()> start) override;
    void startSynchronous();
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override;
    bool isFinished() const override;
    bool isCancelled() const override;
    // Safe from any thread; returns at once. A request that is done hears nothing more.
    void cancel() override;
    // Drops the delegates, the queue and the blocks, then cancels: nothing is heard of it.
    void clearDelegatesAndCancel();

    // ---- Delegates ----
    std::shared_ptr<NetHTTPRequestDelegate> delegate() const;
    void setDelegate(std::weak_ptr<NetHTTPRequestDelegate> delegate);
    std::shared_ptr<NetRequestQueueObject> queue() const;
    void setQueue(std::shared_ptr<NetRequestQueueObject> queue);
    std::shared_ptr<NetProgressDelegate> uploadProgressDelegate() const;
    void setUploadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate);
    std::shared_ptr<NetProgressDelegate> downloadProgressDelegate() const;
    void setDownloadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate);

    std::string didStartSelector() const { return m_didStartSelector; }
    void setDidStartSelector(std::string selector) { m_didStartSelector = std::move(selector); }
    std::string didReceiveResponseHeadersSelector() const { return m_didReceiveResponseHeadersSelector; }
    void setDidReceiveResponseHeadersSelector(std::string selector) { m_didReceiveResponseHeadersSelector = std::move(selector); }
    std::string willRedirectSelector() const { return m_willRedirectSelector; }
    void setWillRedirectSelector(std::string selector) { m_willRedirectSelector = std::move(selector); }
    std::string didFinishSelector() const { return m_didFinishSelector; }
    void setDidFinishSelector(std::string selector) { m_didFinishSelector = std::move(selector); }
    std::string didFailSelector() const { return m_didFailSelector; }
    void setDidFailSelector(std::string selector) { m_didFailSelector = std::move(selector); }
    std::string didReceiveDataSelector() const { return m_didReceiveDataSelector; }
    void setDidReceiveDataSelector(std::string selector) { m_didReceiveDataSelector = std::move(selector); }

    void setStartedBlock(BasicBlock block);
    void setHeadersReceivedBlock(HeadersBlock block);
    void setCompletionBlock(BasicBlock block);
    void setFailedBlock(BasicBlock block);
    void setBytesReceivedBlock(SizeBlock block);
    void setBytesSentBlock(SizeBlock block);
    void setDownloadSizeIncrementedBlock(SizeIncrementBlock block);
    void setUploadSizeIncrementedBlock(SizeIncrementBlock block);
    void setDataReceivedBlock(DataBlock block);
    void setAuthenticationNeededBlock(BasicBlock block);
    void setProxyAuthenticationNeededBlock(BasicBlock block);
    void setRequestRedirectedBlock(BasicBlock block);

    // ---- The request ----
    std::optional<URL> url() const;
    void setURL(std::optional<URL> url);
    std::optional<URL> originalURL() const { return m_originalURL; }
    std::optional<URL> redirectURL() const { return m_redirectURL; }
    std::string requestMethod() const;
    void setRequestMethod(std::string method);
    const HTTPHeaders& requestHeaders() const { return m_requestHeaders; }
    void setRequestHeaders(HTTPHeaders headers) { m_requestHeaders = std::move(headers); }
    void addRequestHeader_value(const std::string& name, const std::string& value);
    std::vector<Cookie> requestCookies() const { return m_requestCookies; }
    void setRequestCookies(std::vector<Cookie> cookies) { m_requestCookies = std::move(cookies); }
    bool useCookiePersistence() const { return m_useCookiePersistence; }
    void setUseCookiePersistence(bool use) { m_useCookiePersistence = use; }
    std::optional<std::string> userAgent() const { return m_userAgent; }
    void setUserAgent(std::optional<std::string> agent) { m_userAgent = std::move(agent); }
    bool allowCompressedResponse() const { return m_allowCompressedResponse; }
    void setAllowCompressedResponse(bool allow) { m_allowCompressedResponse = allow; }
    bool shouldCompressRequestBody() const { return m_body.compresses(); }
    void setShouldCompressRequestBody(bool compress) { m_body.setCompresses(compress); }
    bool useHTTPVersionOne() const { return m_useHTTPVersionOne; }
    void setUseHTTPVersionOne(bool one) { m_useHTTPVersionOne = one; }
    bool shouldRedirect() const { return m_shouldRedirect; }
    void setShouldRedirect(bool redirect) { m_shouldRedirect = redirect; }
    bool shouldUseRFC2616RedirectBehaviour() const { return m_shouldUseRFC2616RedirectBehaviour; }
    void setShouldUseRFC2616RedirectBehaviour(bool rfc) { m_shouldUseRFC2616RedirectBehaviour = rfc; }
    int redirectCount() const { return m_redirectCount; }
    bool validatesSecureCertificate() const { return m_validatesSecureCertificate; }
    void setValidatesSecureCertificate(bool validates) { m_validatesSecureCertificate = validates; }
    // The client identity: a PEM certificate (chain) and its key.
    void setClientCertificateIdentity(std::optional<std::pair<std::string, std::string>> identity);
    double timeOutSeconds() const { return m_timeOutSeconds; }
    void setTimeOutSeconds(double seconds) { m_timeOutSeconds = seconds; }
    int numberOfTimesToRetryOnTimeout() const { return m_numberOfTimesToRetryOnTimeout; }
    void setNumberOfTimesToRetryOnTimeout(int times) { m_numberOfTimesToRetryOnTimeout = times; }
    int retryCount() const { return m_retryCount; }
    bool shouldAttemptPersistentConnection() const { return m_shouldAttemptPersistentConnection; }
    void setShouldAttemptPersistentConnection(bool attempt) { m_shouldAttemptPersistentConnection = attempt; }
    double persistentConnectionTimeoutSeconds() const { return m_persistentConnectionTimeoutSeconds; }
    void setPersistentConnectionTimeoutSeconds(double seconds) { m_persistentConnectionTimeoutSeconds = seconds; }
    bool connectionCanBeReused() const { return m_connectionCanBeReused; }
    // The number of the pooled connection the request used last (0: none).
    int connectionID() const;
    std::uint64_t requestID() const { return m_requestID; }
    std::string runLoopMode() const { return m_runLoopMode; }
    void setRunLoopMode(std::string mode) { m_runLoopMode = std::move(mode); }
    bool shouldContinueWhenAppEntersBackground() const { return m_shouldContinueWhenAppEntersBackground; }
    void setShouldContinueWhenAppEntersBackground(bool value) { m_shouldContinueWhenAppEntersBackground = value; }
    platform::Dictionary userInfo() const { return m_userInfo; }
    void setUserInfo(platform::Dictionary info) { m_userInfo = std::move(info); }
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }
    bool isSynchronous() const { return m_isSynchronous; }
    void setSynchronous(bool synchronous) { m_isSynchronous = synchronous; }
    bool inProgress() const { return m_inProgress; }
    bool complete() const { return m_complete; }
    std::shared_ptr<NetHTTPRequest> mainRequest() const { return m_mainRequest.lock(); }

    // ---- Body (+Body.cpp) ----
    const Data& postBody() const { return m_body.bytes(); }
    void setPostBody(Data body);
    void appendPostData(const Data& data);
    void appendPostDataFromFile(const std::string& path);
    bool shouldStreamPostDataFromDisk() const { return m_body.streamsFromDisk(); }
    void setShouldStreamPostDataFromDisk(bool stream) { m_body.setStreamsFromDisk(stream); }
    std::optional<std::string> postBodyFilePath() const { return m_body.filePath(); }
    void setPostBodyFilePath(std::optional<std::string> path);
    std::uint64_t postLength() const { return m_postLength; }
    virtual void buildPostBody();

    // ---- Response (+Response.cpp) ----
    int responseStatusCode() const { return m_responseStatusCode; }
    std::string responseStatusMessage() const { return m_responseStatusMessage; }
    std::optional<HTTPHeaders> responseHeaders() const { return m_responseHeaders; }
    std::vector<Cookie> responseCookies() const { return m_responseCookies; }
    platform::StringEncoding responseEncoding() const { return m_responseEncoding; }
    platform::StringEncoding defaultResponseEncoding() const { return m_defaultResponseEncoding; }
    void setDefaultResponseEncoding(platform::StringEncoding encoding) { m_defaultResponseEncoding = encoding; }
    // The body as received (inflated when it came compressed); nothing for a download
    // to a file.
    std::optional<Data> responseData() const;
    std::optional<std::string> responseString() const;
    const std::optional<Data>& rawResponseData() const { return m_rawResponseData; }
    bool isResponseCompressed() const;
    std::optional<Error> error() const;
    std::optional<std::string> downloadDestinationPath() const { return m_downloadDestinationPath; }
    void setDownloadDestinationPath(std::optional<std::string> path) { m_downloadDestinationPath = std::move(path); }
    std::optional<std::string> temporaryFileDownloadPath() const { return m_temporaryFileDownloadPath; }
    void setTemporaryFileDownloadPath(std::optional<std::string> path) { m_temporaryFileDownloadPath = std::move(path); }
    std::optional<std::string> temporaryUncompressedDataDownloadPath() const { return m_temporaryUncompressedDataDownloadPath; }
    void setTemporaryUncompressedDataDownloadPath(std::optional<std::string> path)
    {
        m_temporaryUncompressedDataDownloadPath = std::move(path);
    }
    bool allowResumeForFileDownloads() const { return m_allowResumeForFileDownloads; }
    void setAllowResumeForFileDownloads(bool allow) { m_allowResumeForFileDownloads = allow; }
    bool shouldWaitToInflateCompressedResponses() const { return m_shouldWaitToInflateCompressedResponses; }
    void setShouldWaitToInflateCompressedResponses(bool wait) { m_shouldWaitToInflateCompressedResponses = wait; }
    // The most bytes a compressed answer may inflate to (the setting
    // "http.maxInflatedBytes" by default); past it the request fails with code 11.
    std::uint64_t maximumInflatedSize() const { return m_maximumInflatedSize; }
    void setMaximumInflatedSize(std::uint64_t bytes) { m_maximumInflatedSize = bytes; }
    // The most body bytes (after inflating) kept in memory (the setting
    // "http.maxResponseBytes" by default); counted as they arrive, and past it the request
    // fails with code 1 before more is kept. Bodies handed to the delegate or written to
    // a file are not held, so not counted.
    std::uint64_t maximumResponseSize() const { return m_maximumResponseSize; }
    void setMaximumResponseSize(std::uint64_t bytes) { m_maximumResponseSize = bytes; }
    bool downloadComplete() const { return m_downloadComplete; }
    std::uint64_t contentLength() const { return m_contentLength; }
    std::uint64_t partialDownloadSize() const { return m_partialDownloadSize; }
    std::uint64_t totalBytesRead() const { return m_totalBytesRead; }
    std::uint64_t totalBytesSent() const { return m_totalBytesSent; }
    // Continues a redirect the delegate was asked about, to the URL it chose.
    void redirectToURL(const URL& url);
    static void parseMimeType_andResponseEncoding_fromContentType(
        std::string* mimeType, platform::StringEncoding* encoding, const std::optional<std::string>& contentType);

    // ---- Progress (+Progress.cpp) ----
    bool showAccurateProgress() const { return m_showAccurateProgress; }
    void setShowAccurateProgress(bool accurate) { m_showAccurateProgress = accurate; }
    bool shouldResetUploadProgress() const { return m_shouldResetUploadProgress; }
    void setShouldResetUploadProgress(bool reset) { m_shouldResetUploadProgress = reset; }
    bool shouldResetDownloadProgress() const { return m_shouldResetDownloadProgress; }
    void setShouldResetDownloadProgress(bool reset) { m_shouldResetDownloadProgress = reset; }
    std::uint64_t uploadBufferSize() const { return m_uploadBufferSize; }
    // A HEAD request for the same URL measuring this request's download.
    std::shared_ptr<NetHTTPRequest> HEADRequest();
    void incrementUploadSizeBy(std::int64_t amount);
    void incrementDownloadSizeBy(std::int64_t amount);

    // ---- Authentication (+Authentication.cpp) ----
    std::optional<std::string> username() const { return m_username; }
    void setUsername(std::optional<std::string> value) { m_username = std::move(value); }
    std::optional<std::string> password() const { return m_password; }
    void setPassword(std::optional<std::string> value) { m_password = std::move(value); }
    std::optional<std::string> domain() const { return m_domain; }
    void setDomain(std::optional<std::string> value) { m_domain = std::move(value); }
    std::optional<std::string> proxyUsername() const { return m_proxyUsername; }
    void setProxyUsername(std::optional<std::string> value) { m_proxyUsername = std::move(value); }
    std::optional<std::string> proxyPassword() const { return m_proxyPassword; }
    void setProxyPassword(std::optional<std::string> value) { m_proxyPassword = std::move(value); }
    std::optional<std::string> proxyDomain() const { return m_proxyDomain; }
    void setProxyDomain(std::optional<std::string> value) { m_proxyDomain = std::move(value); }
    std::optional<std::string> authenticationScheme() const { return m_serverChallenge.scheme; }
    void setAuthenticationScheme(std::optional<std::string> scheme) { m_serverChallenge.scheme = std::move(scheme); }
    std::optional<std::string> authenticationRealm() const { return m_serverChallenge.realm; }
    std::optional<std::string> proxyAuthenticationScheme() const { return m_proxyChallenge.scheme; }
    std::optional<std::string> proxyAuthenticationRealm() const { return m_proxyChallenge.realm; }
    NetAuthenticationState authenticationNeeded() const { return m_authenticationNeeded; }
    int authenticationRetryCount() const { return m_serverChallenge.retryCount; }
    int proxyAuthenticationRetryCount() const { return m_proxyChallenge.retryCount; }
    bool useSessionPersistence() const { return m_useSessionPersistence; }
    void setUseSessionPersistence(bool use) { m_useSessionPersistence = use; }
    bool useKeychainPersistence() const { return m_useKeychainPersistence; }
    void setUseKeychainPersistence(bool use) { m_useKeychainPersistence = use; }
    bool shouldPresentCredentialsBeforeChallenge() const { return m_shouldPresentCredentialsBeforeChallenge; }
    void setShouldPresentCredentialsBeforeChallenge(bool present) { m_shouldPresentCredentialsBeforeChallenge = present; }
    bool shouldPresentAuthenticationDialog() const { return m_shouldPresentAuthenticationDialog; }
    void setShouldPresentAuthenticationDialog(bool present) { m_shouldPresentAuthenticationDialog = present; }
    bool shouldPresentProxyAuthenticationDialog() const { return m_shouldPresentProxyAuthenticationDialog; }
    void setShouldPresentProxyAuthenticationDialog(bool present) { m_shouldPresentProxyAuthenticationDialog = present; }
    NetCredentialsPtr requestCredentials() const { return m_serverChallenge.credentials; }
    NetCredentialsPtr proxyCredentials() const { return m_proxyChallenge.credentials; }
    void addBasicAuthenticationHeaderWithUsername_andPassword(const std::string& username, const std::string& password);
    // Any thread: resumes a request waiting for credentials with those now set on it.
    void retryUsingSuppliedCredentials();
    // Any thread: ends a request waiting for credentials with code 3.
    void cancelAuthentication();

    // One entry of a session credential store.
    struct SessionCredentials {
        NetCredentialsPtr credentials;
        std::shared_ptr<NetHTTPAuthentication> authentication;
        std::string scheme;
        std::optional<URL> url; // server entries
        std::optional<std::string> realm;
        std::string host; // proxy entries
        int port { 0 };
    };
    static std::vector<SessionCredentials> sessionCredentialsStore();
    static std::vector<SessionCredentials> sessionProxyCredentialsStore();
    static void storeAuthenticationCredentialsInSessionStore(SessionCredentials entry);
    static void storeProxyAuthenticationCredentialsInSessionStore(SessionCredentials entry);
    static void removeAuthenticationCredentialsFromSessionStore(const NetCredentialsPtr& credentials);
    static void removeProxyAuthenticationCredentialsFromSessionStore(const NetCredentialsPtr& credentials);
    // Forgets the server credentials, the session cookies and the default cache's
    // session responses (the proxy credentials stay).
    static void clearSession();

    // The keychain's credentials for a protection space (the password never leaves the
    // keychain except into a request).
    static NetCredentialsPtr savedCredentialsForHost_port_protocol_realm(
        const std::string& host, int port, const std::string& protocol, const std::optional<std::string>& realm);
    static NetCredentialsPtr savedCredentialsForProxy_port_protocol_realm(
        const std::string& host, int port, const std::string& protocol, const std::optional<std::string>& realm);
    static void saveCredentials_forHost_port_protocol_realm(const NetCredentials& credentials, const std::string& host, int port,
        const std::string& protocol, const std::optional<std::string>& realm);
    static void saveCredentials_forProxy_port_realm(
        const NetCredentials& credentials, const std::string& host, int port, const std::optional<std::string>& realm);
    static void removeCredentialsForHost_port_protocol_realm(
        const std::string& host, int port, const std::string& protocol, const std::optional<std::string>& realm);
    static void removeCredentialsForProxy_port_realm(const std::string& host, int port, const std::optional<std::string>& realm);

    // ---- Proxies (+Proxies.cpp) ----
    std::optional<std::string> proxyHost() const { return m_proxyHost; }
    void setProxyHost(std::optional<std::string> host) { m_proxyHost = std::move(host); }
    int proxyPort() const { return m_proxyPort; }
    void setProxyPort(int port) { m_proxyPort = port; }
    std::optional<std::string> proxyType() const { return m_proxyType; }
    void setProxyType(std::optional<std::string> type) { m_proxyType = std::move(type); }
    std::optional<URL> PACurl() const { return m_PACurl; }
    void setPACurl(std::optional<URL> url) { m_PACurl = std::move(url); }
    bool isPACFileRequest() const { return m_isPACFileRequest; }

    // ---- Cookies (+Cookies.cpp) ----
    static std::vector<Cookie> sessionCookies();
    static void setSessionCookies(std::optional<std::vector<Cookie>> cookies);
    static void addSessionCookie(const Cookie& cookie);

    // ---- Download cache ----
    std::shared_ptr<NetCacheDelegate> downloadCache() const { return m_downloadCache.lock(); }
    void setDownloadCache(std::weak_ptr<NetCacheDelegate> cache) { m_downloadCache = std::move(cache); }
    int cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(int policy) { m_cachePolicy = policy; }
    int cacheStoragePolicy() const { return m_cacheStoragePolicy; }
    void setCacheStoragePolicy(int policy) { m_cacheStoragePolicy = policy; }
    bool didUseCachedResponse() const { return m_didUseCachedResponse; }
    double secondsToCache() const { return m_secondsToCache; }
    void setSecondsToCache(double seconds) { m_secondsToCache = seconds; }

    // ---- Class state ----
    static std::shared_ptr<platform::OperationQueue> sharedQueue();
    static std::shared_ptr<platform::Thread> threadForRequest();
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);
    static std::shared_ptr<NetCacheDelegate> defaultCache();
    static void setDefaultCache(std::shared_ptr<NetCacheDelegate> cache);
    // The screen side of the client: the activity indicator and the login dialog.
    static std::shared_ptr<NetInterfaceDelegate> interfaceDelegate();
    static void setInterfaceDelegate(std::shared_ptr<NetInterfaceDelegate> delegate);
    static void setShouldUpdateNetworkActivityIndicator(bool update);
    static bool isNetworkInUse();
    static bool isMultitaskingSupported() { return false; }
    static void showNetworkActivityIndicator();
    static void hideNetworkActivityIndicator();
    static void hideNetworkActivityIndicatorAfterDelay();
    static void hideNetworkActivityIndicatorIfNeeeded();
    static platform::Result<void> removeFileAtPath(const std::string& path);
    static std::optional<platform::Date> dateFromRFC1123String(const std::string& text);
    static std::string base64forData(const Data& data);
    static Error errorWithCode(long code, const std::string& description, const Error* underlying = nullptr);
    // The number of connections in the pool, for tests and diagnostics.
    static std::size_t persistentConnectionCount();
    static void expirePersistentConnections();

    // ---- Utilities and bandwidth (+Utilities.cpp) ----
    static std::optional<std::string> defaultUserAgentString();
    static void setDefaultUserAgentString(std::optional<std::string> agent);
    static std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);
    static void setMaxBandwidthPerSecond(std::uint32_t bytes);
    static std::uint32_t maxBandwidthPerSecond();
    static bool isBandwidthThrottled();
    static void throttleBandwidthForWWANUsingLimit(std::uint32_t limit);
    static void setShouldThrottleBandwidthForWWAN(bool throttle);
    static bool isNetworkReachableViaWWAN();
    static void incrementBandwidthUsedInLastSecond(std::uint64_t bytes);
    static void measureBandwidthUsage();
    static std::uint32_t averageBandwidthUsedPerSecond();
    static std::uint32_t maxUploadReadLength();
    // The moment throttled streams sleep until (clock seconds), when set.
    static std::optional<double> throttleWakeUpTime();
    // Forgets the measured bandwidth (tests).
    static void resetBandwidthState();

    // A pooled persistent connection (defined with the class's internal state).
    struct ConnectionRecord;

protected:
    // Copies the settings a copy keeps (copyWithZone) into `target`.
    void copySettingsInto(NetHTTPRequest& target) const;
    void failWithError(const Error& error);
    bool haveBuiltPostBody() const { return m_haveBuiltPostBody; }
    void setHaveBuiltPostBody(bool built) { m_haveBuiltPostBody = built; }
    void setupPostBody();
    void setPostLength(std::uint64_t length) { m_postLength = length; }

private:
    friend class NetInputStream;
    friend class NetDownloadCache;
    friend class NetQueue;

    std::shared_ptr<NetHTTPRequest> self() { return std::static_pointer_cast<NetHTTPRequest>(shared_from_this()); }
    std::shared_ptr<const NetHTTPRequest> self() const { return std::static_pointer_cast<const NetHTTPRequest>(shared_from_this()); }

    // Life cycle (NetHTTPRequest.cpp).
    void main() override;
    void markAsFinished();
    void cancelOnRequestThread();
    void cancelLoad();
    void requestFinished();
    void reportFinished();
    void reportFailure();
    void requestStarted();
    void requestReceivedResponseHeaders(const HTTPHeaders& headers);
    void requestWillRedirectToURL(const URL& url);
    void requestRedirected();
    void passOnReceivedData(const Data& data);
    void performOnMainThread(std::function<void()> call);
    void performOnRequestThread(std::function<void()> call);
    void updateStatus();
    void checkRequestStatus();
    bool shouldTimeOut();
    void startStatusTimer();
    void stopStatusTimer();
    void releaseBlocksOnMainThread();
    bool removeTemporaryDownloadFile();
    bool removeTemporaryUncompressedDownloadFile();
    bool removeTemporaryUploadFile();
    bool removeTemporaryCompressedUploadFile();
    // Sends a message to the delegate when it answers it.
    void sendToDelegate(const std::string& selector, const NetSelectorArgument& argument);
    void sendToQueue(const char* selector, const NetSelectorArgument& argument);

    // Sending (+Sending.cpp).
    void buildRequestHeaders();
    void startRequest();
    void resetForNewExchange();
    bool makeBodyStream(std::unique_ptr<platform::net::BodyStream>& body);
    void applyTLSAndProxySettings();
    std::unique_ptr<platform::net::HTTPExchangeStream> takePersistentConnection();
    // Upload and download progress start afresh (for a request that is not part of another).
    void resetProgressForNewExchange();
    void scheduleReadStream();
    void unscheduleReadStream();
    void destroyReadStream();
    bool retryUsingNewConnection();
    void setReadStreamClient();
    void handleStreamEventOnThread(platform::net::HTTPExchangeStream::Event event);

    // Response (+Response.cpp).
    void handleNetworkEvent(platform::net::HTTPExchangeStream::Event event);
    void readResponseHeaders();
    void handleBytesAvailable();
    std::size_t readBufferSize() const;
    // False after failing the request on a corrupt body.
    bool inflateArrivingBytes(std::span<const std::uint8_t> arrived, Data& inflated);
    bool openDownloadFiles(bool inflatingOnTheFly);
    // `inflated` is the arriving bytes inflated, when the body is inflated as it comes.
    void writeToDownloadFiles(std::span<const std::uint8_t> arrived, const Data* inflated);
    void keepReceivedData(std::span<const std::uint8_t> bytes);
    void handleStreamComplete();
    std::optional<Error> finishReceivedBody(bool authenticationPending);
    std::optional<Error> moveDownloadToDestination(bool inflatedOnTheFly);
    std::optional<Error> inflateDownloadToDestination();
    std::optional<Error> inflateReceivedData();
    void handleStreamError();
    bool willRedirect();
    bool willAskDelegateToConfirmRedirect();
    void performRedirect();
    void parseStringEncodingFromHeaders();
    void updatePartialDownloadSize();
    void useDataFromCache();

    // Progress (+Progress.cpp).
    void updateProgressIndicators();
    void updateUploadProgress();
    void updateDownloadProgress();
    void removeUploadProgressSoFar();
    enum class ProgressTarget { Upload, Download };
    void reportProgressFraction(ProgressTarget target, double progress, double total);
    void sendProgressMessage(ProgressTarget target, NetProgressDelegate::Message message, std::int64_t amount, bool toQueue);

    // Authentication (+Authentication.cpp).
    void applyAuthorizationHeader();
    void attemptToApplyCredentialsAndResume();
    void attemptToApplyProxyCredentialsAndResume();
    // The server's and the proxy's challenges are answered by the same steps; each side
    // keeps what its challenge asked and was answered with.
    enum class ChallengeSide { Server, Proxy };
    struct ChallengeState {
        std::shared_ptr<NetHTTPAuthentication> authentication;
        NetCredentialsPtr credentials;
        int retryCount { 0 };
        std::optional<std::string> scheme;
        std::optional<std::string> realm;
    };
    ChallengeState& challenge(ChallengeSide side) { return side == ChallengeSide::Server ? m_serverChallenge : m_proxyChallenge; }
    // The steps of answering a challenge: take the challenge into the authentication
    // (false after failing the request when the response offers no known scheme); answer
    // a valid one with the credentials applied before, from the session, the URL or the
    // keychain, or by asking; after credentials were turned down, try the session's
    // others or ask (false when nobody will answer).
    void resumeAfterChallenge(ChallengeSide side);
    bool takeChallenge(ChallengeSide side);
    void answerChallenge(ChallengeSide side);
    void resendCredentials(ChallengeSide side);
    bool retryAfterRejectedCredentials(ChallengeSide side);
    // The side's own ways of finding, applying and asking for credentials.
    std::optional<SessionCredentials> findSessionCredentials(ChallengeSide side);
    NetCredentialsPtr findCredentials(ChallengeSide side);
    bool applyCredentials(ChallengeSide side, const NetCredentialsPtr& credentials);
    bool willAskDelegate(ChallengeSide side);
    bool showDialog(ChallengeSide side);
    std::optional<SessionCredentials> findSessionAuthenticationCredentials();
    std::optional<SessionCredentials> findSessionProxyAuthenticationCredentials();
    NetCredentialsPtr findCredentials();
    NetCredentialsPtr findProxyCredentials();
    bool applyCredentials(const NetCredentialsPtr& credentials);
    bool applyProxyCredentials(const NetCredentialsPtr& credentials);
    void saveCredentialsToKeychain(const NetCredentials& credentials);
    void saveProxyCredentialsToKeychain(const NetCredentials& credentials);
    bool willAskDelegateForCredentials();
    bool willAskDelegateForProxyCredentials();
    void askDelegateForCredentials();
    void askDelegateForProxyCredentials();
    bool showAuthenticationDialog();
    bool showProxyAuthenticationDialog();
    bool presentAuthenticationDialog();
    void failAuthentication();
    void storeBasicCredentialsAfterSuccess();
    // Whether credentials the caller gave for the first URL may go to the current one
    // (the same scheme, host and port).
    bool isSameOriginAsOriginalURL() const;

    // Proxies (+Proxies.cpp).
    // Decides the proxy; false when a proxy configuration script must decide it first
    // (fetchPACFile then starts the request).
    bool configureProxies();
    void fetchPACFile();
    void readPACFileInBackground();
    void finishedDownloadingPACFile(const std::shared_ptr<NetHTTPRequest>& pacRequest);
    void runPACScript(const std::optional<std::string>& script);

    // Cookies (+Cookies.cpp).
    void applyCookieHeader();
    void keepResponseCookies();

    // Utilities (+Utilities.cpp).
    void performThrottling();

    // ---- Fields ----
    std::optional<URL> m_url;
    std::optional<URL> m_originalURL;
    std::optional<URL> m_redirectURL;
    std::weak_ptr<NetHTTPRequestDelegate> m_delegate;
    std::shared_ptr<NetRequestQueueObject> m_queue;
    std::string m_requestMethod { "GET" };

    NetRequestBody m_body;

    HTTPHeaders m_requestHeaders;
    bool m_haveBuiltRequestHeaders { false };
    std::optional<HTTPHeaders> m_responseHeaders;
    std::vector<Cookie> m_requestCookies;
    std::vector<Cookie> m_responseCookies;
    bool m_useCookiePersistence { true };
    bool m_useKeychainPersistence { false };
    bool m_useSessionPersistence { true };
    bool m_allowCompressedResponse { true };

    std::optional<std::string> m_downloadDestinationPath;
    std::optional<std::string> m_temporaryFileDownloadPath;
    std::optional<std::string> m_temporaryUncompressedDataDownloadPath;
    std::FILE* m_fileDownloadOutputStream { nullptr };
    std::FILE* m_inflatedFileDownloadOutputStream { nullptr };

    bool m_complete { false };
    bool m_finished { false };
    bool m_cancelled { false };
    std::optional<Error> m_error;

    std::optional<std::string> m_username, m_password, m_userAgent, m_domain;
    std::optional<std::string> m_proxyUsername, m_proxyPassword, m_proxyDomain;
    std::weak_ptr<NetProgressDelegate> m_uploadProgressDelegate;
    std::weak_ptr<NetProgressDelegate> m_downloadProgressDelegate;

    std::optional<Data> m_rawResponseData;
    // A compressed body kept in memory, inflated once when it was complete.
    std::optional<Data> m_inflatedResponseData;
    std::optional<platform::net::HTTPMessage> m_request;
    std::unique_ptr<platform::net::HTTPExchangeStream> m_readStream;

    ChallengeState m_serverChallenge;
    ChallengeState m_proxyChallenge;
    bool m_shouldPresentAuthenticationDialog { false };
    bool m_shouldPresentProxyAuthenticationDialog { true };

    int m_responseStatusCode { 0 };
    std::string m_responseStatusMessage;
    std::uint64_t m_contentLength { 0 };
    std::uint64_t m_partialDownloadSize { 0 };
    std::uint64_t m_postLength { 0 };
    std::uint64_t m_totalBytesRead { 0 };
    std::uint64_t m_totalBytesSent { 0 };
    std::uint64_t m_lastBytesRead { 0 };
    std::uint64_t m_lastBytesSent { 0 };

    mutable std::recursive_mutex m_cancelledLock;

    std::string m_didStartSelector { NetSelector::requestStarted };
    std::string m_didReceiveResponseHeadersSelector { NetSelector::didReceiveResponseHeaders };
    std::string m_willRedirectSelector { NetSelector::willRedirectToURL };
    std::string m_didFinishSelector { NetSelector::requestFinished };
    std::string m_didFailSelector { NetSelector::requestFailed };
    std::string m_didReceiveDataSelector { NetSelector::didReceiveData };

    std::optional<double> m_lastActivityTime;
    double m_timeOutSeconds { 10.0 };
    bool m_shouldResetUploadProgress { true };
    bool m_shouldResetDownloadProgress { true };
    std::weak_ptr<NetHTTPRequest> m_mainRequest;
    bool m_showAccurateProgress { true };
    bool m_updatedProgress { false };
    bool m_haveBuiltPostBody { false };
    std::uint64_t m_uploadBufferSize { 0 };
    platform::StringEncoding m_defaultResponseEncoding { platform::StringEncoding::ISOLatin1 };
    platform::StringEncoding m_responseEncoding { platform::StringEncoding::ISOLatin1 };
    bool m_allowResumeForFileDownloads { false };
    platform::Dictionary m_userInfo;
    long m_tag { 0 };
    bool m_useHTTPVersionOne { false };
    bool m_shouldRedirect { true };
    bool m_needsRedirect { false };
    int m_redirectCount { 0 };
    bool m_validatesSecureCertificate { true };
    std::optional<std::pair<std::string, std::string>> m_clientCertificateIdentity;
    std::optional<std::string> m_proxyHost;
    int m_proxyPort { 0 };
    std::optional<std::string> m_proxyType;
    std::optional<URL> m_PACurl;
    NetAuthenticationState m_authenticationNeeded { NetAuthenticationState::None };
    bool m_shouldPresentCredentialsBeforeChallenge { true };
    bool m_inProgress { false };
    bool m_readStreamIsScheduled { false };
    int m_numberOfTimesToRetryOnTimeout { 0 };
    int m_retryCount { 0 };
    bool m_willRetryRequest { false };
    bool m_shouldAttemptPersistentConnection { true };
    double m_persistentConnectionTimeoutSeconds { 60.0 };
    bool m_connectionCanBeReused { false };
    std::shared_ptr<ConnectionRecord> m_connectionInfo;
    int m_lastConnectionID { 0 };
    bool m_shouldUseRFC2616RedirectBehaviour { false };
    bool m_downloadComplete { false };
    std::uint64_t m_requestID { 0 };
    std::string m_runLoopMode { platform::kDefaultRunLoopMode };
    std::shared_ptr<platform::RunLoop> m_streamRunLoop;
    platform::RunLoop::SourceId m_statusTimer { 0 };
    std::weak_ptr<NetCacheDelegate> m_downloadCache;
    std::shared_ptr<NetCacheDelegate> m_retainedCache;
    int m_cachePolicy { 0 };
    int m_cacheStoragePolicy { 0 };
    bool m_didUseCachedResponse { false };
    double m_secondsToCache { 0 };
    bool m_shouldContinueWhenAppEntersBackground { false };
    std::unique_ptr<NetDataDecompressor> m_dataDecompressor;
    std::uint64_t m_inflatedBytes { 0 };
    std::uint64_t m_maximumInflatedSize { 0 };
    std::uint64_t m_maximumResponseSize { 0 };
    bool m_shouldWaitToInflateCompressedResponses { true };
    bool m_isPACFileRequest { false };
    std::shared_ptr<NetHTTPRequest> m_PACFileRequest;
    // Set on a PAC request: its end (success or failure) runs this on the network thread.
    std::function<void()> m_PACFileCompletion;
    bool m_isSynchronous { false };

    BasicBlock m_startedBlock, m_completionBlock, m_failureBlock, m_authenticationNeededBlock, m_proxyAuthenticationNeededBlock,
        m_requestRedirectedBlock;
    HeadersBlock m_headersReceivedBlock;
    SizeBlock m_bytesReceivedBlock, m_bytesSentBlock;
    SizeIncrementBlock m_downloadSizeIncrementedBlock, m_uploadSizeIncrementedBlock;
    DataBlock m_dataReceivedBlock;
};
