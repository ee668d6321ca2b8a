// Reading the answer: the exchange stream's events, the response header (status,
// encoding, length, cookies, whether the connection may be kept), redirects, the body
// into memory, a file or the delegate, inflating, and the end of the download.

#include "http/NetHTTPRequest.h"

#include "http/NetDataDecompressor.h"
#include "http/NetHTTPRequestInternal.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UUID.h"
#include "platform/net/CookieJar.h"
#include "platform/net/RedirectCredentials.h"
#include "platform/net/WebAddress.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>

using namespace platform;
using nethttp::classState;
using platform::net::HTTPExchangeStream;

namespace {

// These tiers are what readBufferSize chooses from. The largest one also sizes the shared read
// buffer, and readBufferSize never returns more than it, so a read always fits.
constexpr std::size_t kLargeBuffer = 262144;
constexpr std::size_t kMediumBuffer = 65536;
constexpr std::size_t kSmallBuffer = 16384;

// Puts `from` in the place of `to` in one step, so `to` holds the old file or the new
// one, never a part. Across file systems the file is first copied next to `to`.
Result<void> replaceFile(const std::string& from, const std::string& to)
{
    std::error_code failure;
    std::filesystem::rename(from, to, failure);
    if (!failure)
        return Ok {};
    // Any rename failure other than a cross-device link is returned as it is. Only a move between
    // file systems falls through to the copy.
    if (failure != std::errc::cross_device_link)
        return Error::fromErrno("rename " + from, failure.value());
    // The UUID gives each staging copy its own name, so two downloads to the same destination
    // never write the same staging file. The copy sits in the destination's directory, so the
    // rename that follows stays on one file system.
    std::string staging = to + "." + makeUUIDString() + ".part";
    if (auto copied = FileManager::copyItem(from, staging); !copied.ok())
        return copied.releaseError();
    std::filesystem::rename(staging, to, failure);
    if (failure) {
        (void)FileManager::removeItem(staging);
        return Error::fromErrno("rename " + staging, failure.value());
    }
    (void)FileManager::removeItem(from);
    return Ok {};
}

Error moveError(const std::string& from, const std::string& to, const Error& underlying)
{
    // Wraps the underlying error as NetFileManagementError, with a message that names both paths.
    return NetHTTPRequest::errorWithCode(NetFileManagementError, format("Failed to move file from '%@' to '%@'", from, to), &underlying);
}

}

void NetHTTPRequest::handleNetworkEvent(HTTPExchangeStream::Event event)
{
    // Holds a strong reference for the whole call, because a handler may finish or fail the
    // request and release its last owner.
    auto keep = self();
    {
        std::lock_guard lock(m_cancelledLock);
        // Events that arrive after completion or cancellation are dropped, so a finished request
        // never reads or reports again.
        if (m_complete || m_cancelled)
            return;
        switch (event) {
        case HTTPExchangeStream::Event::HasBytesAvailable:
            handleBytesAvailable();
            break;
        case HTTPExchangeStream::Event::ErrorOccurred:
            handleStreamError();
            break;
        case HTTPExchangeStream::Event::EndEncountered:
            handleStreamComplete();
            break;
        default:
            break;
        }
        // Throttling runs after every event that gets this far, including kinds the switch
        // ignores.
        performThrottling();
    }
    // The redirect and the credential retry run only after the lock is released, because
    // willAskDelegateToConfirmRedirect and performRedirect lock m_cancelledLock themselves.
    if (m_downloadComplete && m_needsRedirect) {
        if (!willAskDelegateToConfirmRedirect())
            performRedirect();
    } else if (m_downloadComplete && m_authenticationNeeded != NetAuthenticationState::None) {
        attemptToApplyCredentialsAndResume();
    }
}

void NetHTTPRequest::readResponseHeaders()
{
    // The state is cleared before anything else, so a challenge from an earlier exchange never
    // carries over. It stays cleared while the header is still incomplete.
    m_authenticationNeeded = NetAuthenticationState::None;
    // m_responseHeaders stays empty here, so handleBytesAvailable calls this again on the next
    // event, until the full header has arrived.
    if (!m_readStream || !m_readStream->isResponseHeaderComplete())
        return;
    auto header = m_readStream->responseHeader();
    if (!header)
        return;
    m_responseHeaders = header->headers();
    m_responseStatusCode = header->statusCode();
    m_responseStatusMessage = header->statusLine();
    // Each answer says afresh whether its connection may be kept.
    m_connectionCanBeReused = false;

    // When the cache can answer, the cached body replaces this answer. The return skips the
    // challenge, cookie, progress and keep-alive handling below.
    if (auto cache = m_downloadCache.lock()) {
        if (cache->canUseCachedDataForRequest(*this)) {
            cache->updateExpiryForRequest_maxAge(*this, m_secondsToCache);
            useDataFromCache();
            return;
        }
    }

    // A 401 asks for server credentials and a 407 for proxy credentials. handleNetworkEvent acts
    // on this once the download is complete.
    if (m_responseStatusCode == 401)
        m_authenticationNeeded = NetAuthenticationState::Server;
    else if (m_responseStatusCode == 407)
        m_authenticationNeeded = NetAuthenticationState::Proxy;

    storeBasicCredentialsAfterSuccess();
    parseStringEncodingFromHeaders();
    keepResponseCookies();

    // Progress is not sized for an answer that will be redirected, because handleBytesAvailable
    // drops its body.
    if (!willRedirect()) {
        auto target = m_mainRequest.lock();
        // When this request works for a main request, the length and progress go to the main
        // request.
        NetHTTPRequest& measured = target ? *target : *this;
        if (auto length = m_responseHeaders->get("Content-Length")) {
            // Always decimal: "010" is ten bytes.
            std::uint64_t value = std::strtoull(length->c_str(), nullptr, 10);
            // This special case applies only when this request works for a main request,
            // compressed answers are allowed and both progress flags are set. Any other 20-byte
            // length is taken as it stands.
            if (target && m_allowCompressedResponse && value == 20 && m_showAccurateProgress && m_shouldResetDownloadProgress) {
                // A HEAD answer of exactly 20 bytes is the length of an empty gzip
                // body: the real size is unknown.
                target->m_showAccurateProgress = false;
                target->incrementDownloadSizeBy(1);
            } else {
                measured.m_contentLength = value;
                // The expected size counts bytes already on disk. Example: Content-Length 1000 on
                // a resume with 4000 partial bytes grows the download size by 5000.
                if (m_showAccurateProgress && m_shouldResetDownloadProgress)
                    measured.incrementDownloadSizeBy(static_cast<std::int64_t>(measured.m_contentLength + measured.m_partialDownloadSize));
            }
        } else if (m_showAccurateProgress && m_shouldResetDownloadProgress) {
            // Without a length the size cannot be known, so progress falls back to one unit for
            // the whole body.
            measured.m_showAccurateProgress = false;
            measured.incrementDownloadSizeBy(1);
        }
    }

    if (m_shouldAttemptPersistentConnection) {
        std::string connection = text::toLowerASCII(m_responseHeaders->get("Connection").value_or(""));
        bool http10 = header->version() == net::HTTPVersion::V1_0;
        // HTTP/1.1 keeps the connection unless it says "close". HTTP/1.0 keeps it only when it
        // says "keep-alive". For example, 1.0 with no Connection header is not kept.
        if ((!http10 || connection == "keep-alive") && connection != "close") {
            if (auto keepAlive = m_responseHeaders->get("Keep-Alive")) {
                int timeout = 0;
                int maximum = 0;
                std::string_view text = *keepAlive;
                std::size_t start = text.find_first_not_of(" \t");
                // The timeout is read only when the value starts with "timeout=", while "max=" may
                // appear anywhere. atoi stops at the first non-digit, so "timeout=15, max=100"
                // gives timeout 15 and maximum 100.
                if (start != std::string_view::npos && text.substr(start).starts_with("timeout="))
                    timeout = std::atoi(std::string(text.substr(start + 8)).c_str());
                if (auto at = text.find("max="); at != std::string_view::npos)
                    maximum = std::atoi(std::string(text.substr(at + 4)).c_str());
                // A maximum of 5 or less, or a missing or unparsable max, leaves the connection
                // unreused even though the server allowed keep-alive.
                if (maximum > 5) {
                    m_connectionCanBeReused = true;
                    m_persistentConnectionTimeoutSeconds = timeout;
                }
            } else {
                // Without a Keep-Alive header the connection is kept, and
                // m_persistentConnectionTimeoutSeconds keeps whatever value it already had.
                m_connectionCanBeReused = true;
            }
        }
    }

    // The delegate hears about the headers after all the state above is set, including for
    // redirects and challenges.
    requestReceivedResponseHeaders(*m_responseHeaders);
}

void NetHTTPRequest::parseStringEncodingFromHeaders()
{
    // The default is set first, so a missing Content-Type, a missing charset or an unknown charset
    // all leave the default in place.
    m_responseEncoding = m_defaultResponseEncoding;
    std::optional<std::string> contentType;
    if (m_responseHeaders)
        contentType = m_responseHeaders->get("Content-Type");
    parseMimeType_andResponseEncoding_fromContentType(nullptr, &m_responseEncoding, contentType);
}

void NetHTTPRequest::parseMimeType_andResponseEncoding_fromContentType(
    std::string* mimeType, StringEncoding* encoding, const std::optional<std::string>& contentType)
{
    if (!contentType)
        return;
    const std::string& type = *contentType;
    std::size_t semicolon = type.find(';');
    // With no semicolon, or one at the very start, the whole trimmed value becomes the MIME type
    // and no charset is read. For example, ";charset=x" yields the MIME type ";charset=x".
    if (semicolon == std::string::npos || semicolon == 0) {
        if (mimeType)
            *mimeType = text::trimWhitespaceAndNewlines(type);
        return;
    }
    if (mimeType)
        *mimeType = text::trimWhitespaceAndNewlines(type.substr(0, semicolon));
    // The search is case-sensitive and starts at the first semicolon. Example: "text/html;
    // charset=utf-8; q=1" gives the name "utf-8", which ends at the next semicolon.
    std::size_t charset = type.find("charset=", semicolon);
    // A "charset=" with nothing after it leaves the encoding unchanged.
    if (charset == std::string::npos || charset + 8 >= type.size())
        return;
    std::size_t start = charset + 8;
    std::size_t end = type.find(';', start);
    std::string name = type.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (name.empty())
        return;
    // A name that is not a known IANA encoding also leaves the encoding unchanged, as does a null
    // `encoding`.
    if (auto known = encoding::fromIANAName(text::trimWhitespaceAndNewlines(name)); known && encoding)
        *encoding = *known;
}

bool NetHTTPRequest::isResponseCompressed() const
{
    if (!m_responseHeaders)
        return false;
    auto value = m_responseHeaders->get("Content-Encoding");
    // This is a substring test, so any Content-Encoding value that contains "gzip" counts as
    // compressed.
    return value && value->find("gzip") != std::string::npos;
}

std::optional<Data> NetHTTPRequest::responseData() const
{
    std::lock_guard lock(m_cancelledLock);
    // While inflation waits for the end, this inflates the raw body again on each call and stores
    // nothing. The cap is the smaller of the two maximum sizes. Once inflateReceivedData has run,
    // the stored result is returned instead.
    if (isResponseCompressed() && m_shouldWaitToInflateCompressedResponses) {
        if (m_inflatedResponseData)
            return m_inflatedResponseData;
        if (!m_rawResponseData)
            return std::nullopt;
        return NetDataDecompressor::uncompressData_error(
            *m_rawResponseData, nullptr, std::min(m_maximumInflatedSize, m_maximumResponseSize));
    }
    // For an uncompressed answer, or one inflated on the fly, the kept bytes are already the final
    // body.
    return m_rawResponseData;
}

std::optional<std::string> NetHTTPRequest::responseString() const
{
    auto data = responseData();
    if (!data)
        return std::nullopt;
    // Returns nullopt when there is no body or when the bytes do not decode in m_responseEncoding.
    auto decoded = encoding::decode(std::span<const std::uint8_t>(data->data(), data->size()), m_responseEncoding);
    if (!decoded.ok())
        return std::nullopt;
    return decoded.value();
}

bool NetHTTPRequest::willRedirect()
{
    if (!m_shouldRedirect || !m_responseHeaders)
        return false;
    auto location = m_responseHeaders->get("Location");
    int status = m_responseStatusCode;
    // Only 301, 302, 303 and 307 with a Location header are followed. Any other status, or a
    // missing Location, makes this a normal answer.
    if (!location || (status != 301 && status != 302 && status != 303 && status != 307))
        return false;
    requestRedirected();

    // Servers write the place as the web writes links: raw UTF-8, spaces, brackets.
    std::optional<URL> target = m_url ? platform::net::parseWebAddress(*location, *m_url) : std::nullopt;
    // A 307 always keeps its method and body, and a 303 always becomes GET. A 301 or 302 keeps its
    // method only in RFC 2616 mode. Example: a POST answered with 302 outside that mode is resent
    // as GET.
    bool keepsMethod = status == 307 || ((status == 301 || status == 302) && m_shouldUseRFC2616RedirectBehaviour);
    if (keepsMethod) {
        applyCookieHeader();
        // The headers go again, built for the new place: the cookie is made again for it,
        // and a login meant for this origin never travels to another.
        m_requestHeaders.remove("Cookie");
        // When there is no URL, or the Location header cannot be parsed, Authorization is removed
        // outright.
        if (target && m_url)
            platform::net::dropCredentialsForRedirect(m_requestHeaders, *m_url, *target);
        else
            m_requestHeaders.remove("Authorization");
        // The flag makes buildRequestHeaders run again for the next exchange.
        m_haveBuiltRequestHeaders = false;
    } else {
        m_requestMethod = "GET";
        m_body.dropForRedirect();
        m_postLength = 0;
        // The GET branch keeps only User-Agent and Accept, so Range, Authorization, Cookie and
        // body headers are all dropped along with the body.
        HTTPHeaders kept;
        if (auto agent = m_requestHeaders.get("User-Agent"))
            kept.set("User-Agent", *agent);
        if (auto accept = m_requestHeaders.get("Accept"))
            kept.set("Accept", *accept);
        m_requestHeaders = std::move(kept);
        m_haveBuiltRequestHeaders = false;
    }
    // This can be nullopt when the Location header did not parse.
    m_redirectURL = target;
    m_needsRedirect = true;
    // Cookies are cleared so that the next exchange recomputes them for the new URL.
    m_requestCookies.clear();
    return true;
}

bool NetHTTPRequest::willAskDelegateToConfirmRedirect()
{
    std::lock_guard lock(m_cancelledLock);
    auto target = m_delegate.lock();
    bool delegateAnswers = target && target->respondsToSelector(m_willRedirectSelector);
    bool queueAnswers = m_queue && m_queue->respondsToSelector(NetSelector::willRedirectToURL);
    // Returns false when neither the delegate nor the queue answers, or when there is no target
    // URL. The caller then performs the redirect itself.
    if ((!delegateAnswers && !queueAnswers) || !m_redirectURL)
        return false;
    URL redirect = *m_redirectURL;
    // The URL is taken out before the delegate is asked, so the redirect continues only if someone
    // calls redirectToURL.
    m_redirectURL.reset();
    requestWillRedirectToURL(redirect);
    return true;
}

void NetHTTPRequest::redirectToURL(const URL& url)
{
    {
        std::lock_guard lock(m_cancelledLock);
        // The URL is set under the lock, then the work moves to the request's thread. The captured
        // self() keeps the request alive until performRedirect runs.
        m_redirectURL = url;
    }
    performOnRequestThread([self = self()] { self->performRedirect(); });
}

void NetHTTPRequest::performRedirect()
{
    std::lock_guard lock(m_cancelledLock);
    // A cancel that arrives while the delegate decides stops the redirect here.
    if (m_cancelled)
        return;
    // Only http and https are followed: anything else fails to make its message (code
    // 5) in main().
    setURL(m_redirectURL);
    m_redirectURL.reset();
    m_complete = true;
    m_needsRedirect = false;
    // The count is raised before the check. Counts 1 to 5 restart the request, and the sixth
    // redirect fails it, so at most five redirects are followed.
    ++m_redirectCount;
    if (m_redirectCount >= 6) {
        failWithError(nethttp::tooMuchRedirectionError());
        m_complete = true;
        return;
    }
    main();
}

void NetHTTPRequest::handleBytesAvailable()
{
    // The header is read lazily on the first bytes event. A cached answer completes the request
    // inside readResponseHeaders, and this return catches that.
    if (!m_responseHeaders) {
        readResponseHeaders();
        if (m_complete)
            return;
    }
    if (!m_readStream || !m_readStream->hasBytesAvailable())
        return;

    // One buffer serves every request on this thread. Each path below consumes the bytes before
    // returning (a copied Data, a write, or an insert), so the next read can safely reuse it.
    static thread_local std::vector<std::uint8_t> buffer(kLargeBuffer);
    std::size_t got = m_readStream->read(buffer.data(), readBufferSize());
    if (got == 0)
        return;
    // A redirect's own body is never anybody's answer: it is dropped as it comes, neither
    // inflated nor kept, and it is no sign of progress for the time-out.
    if (m_needsRedirect && m_shouldRedirect)
        return;
    const std::span<const std::uint8_t> arrived(buffer.data(), got);

    // A compressed answer is inflated as it arrives unless it was asked to wait. Otherwise the raw
    // bytes pass on untouched.
    const bool inflatingOnTheFly = isResponseCompressed() && !m_shouldWaitToInflateCompressedResponses;
    Data inflated;
    // A decompression failure fails the request, and these bytes are not counted as read.
    if (inflatingOnTheFly && !inflateArrivingBytes(arrived, inflated))
        return;

    // The count is of bytes on the wire, which for gzip means compressed bytes.
    m_totalBytesRead += got;
    m_lastActivityTime = nethttp::now();
    incrementBandwidthUsedInLastSecond(got);

    auto target = m_delegate.lock();
    // The delegate or data block comes first, then the download file, then memory. Only the file
    // writer receives both the raw and the inflated bytes.
    bool delegateTakesData = (target && target->respondsToSelector(m_didReceiveDataSelector)) || m_dataReceivedBlock;
    if (delegateTakesData)
        passOnReceivedData(inflatingOnTheFly ? inflated : Data(arrived.begin(), arrived.end()));
    else if (m_downloadDestinationPath)
        writeToDownloadFiles(arrived, inflatingOnTheFly ? &inflated : nullptr);
    else
        keepReceivedData(inflatingOnTheFly ? std::span<const std::uint8_t>(inflated) : arrived);
}

// Larger reads for larger bodies; a throttled request reads no more than a quarter of
// what the bandwidth limit still allows in this second, and at least one byte.
std::size_t NetHTTPRequest::readBufferSize() const
{
    // Examples: a length of 300000 picks the large buffer, 100000 the medium one, and 0 (unknown)
    // the small one. Throttled with a limit of 100000 and 60000 used, the allowance is 40000, a
    // quarter is 10000, and 10000 is read.
    std::size_t bufferSize = m_contentLength > kLargeBuffer ? kLargeBuffer : m_contentLength > kMediumBuffer ? kMediumBuffer : kSmallBuffer;
    if (!isBandwidthThrottled())
        return bufferSize;
    std::lock_guard lock(classState().bandwidthLock);
    auto& state = classState();
    if (state.maxBandwidthPerSecond > 0) {
        std::int64_t allowance = std::int64_t(state.maxBandwidthPerSecond) - std::int64_t(state.bandwidthUsedInLastSecond);
        // Past the limit, a single byte is read. An allowance of 0 to 3 gives 0, which the max
        // below raises to 1.
        if (allowance < 0)
            bufferSize = 1;
        else if (static_cast<std::size_t>(allowance / 4) < bufferSize)
            bufferSize = static_cast<std::size_t>(allowance / 4);
    }
    return std::max<std::size_t>(bufferSize, 1);
}

bool NetHTTPRequest::inflateArrivingBytes(std::span<const std::uint8_t> arrived, Data& inflated)
{
    if (!m_dataDecompressor)
        m_dataDecompressor = NetDataDecompressor::decompressor(m_maximumInflatedSize);
    Error failure;
    auto output = m_dataDecompressor->uncompressBytes_length_error(arrived.data(), arrived.size(), &failure);
    // This fails only when there is no output and the error has a domain. With no output and no
    // error, `inflated` stays empty and the bytes still count as read.
    if (!output && !failure.domain().empty()) {
        failWithError(failure);
        return false;
    }
    if (output)
        inflated = std::move(*output);
    return true;
}

// Opens the download's temporary file (and the one for the inflated body when it is
// inflated as it comes); a resumed download appends when the server sent only the rest.
bool NetHTTPRequest::openDownloadFiles(bool inflatingOnTheFly)
{
    bool append = false;
    if (!m_temporaryFileDownloadPath) {
        m_temporaryFileDownloadPath = nethttp::temporaryFilePath();
    } else if (m_allowResumeForFileDownloads && m_request && m_request->headerField("Range")) {
        if (m_responseHeaders->has("Content-Range")) {
            append = true;
        } else {
            // The server sent the whole body again.
            incrementDownloadSizeBy(-static_cast<std::int64_t>(m_partialDownloadSize));
            m_partialDownloadSize = 0;
        }
    }
    auto open = [&](const std::string& path) {
        // Any case other than append opens with "wb", which truncates an existing temporary file.
        std::FILE* file = std::fopen(path.c_str(), append ? "ab" : "wb");
        if (!file) {
            auto underlying = Error::fromErrno("open " + path, errno);
            // The failure is reported here, and the caller sees only the null file.
            failWithError(errorWithCode(NetFileManagementError, format("Failed to create file at path '%@'", path), &underlying));
        }
        return file;
    };
    m_fileDownloadOutputStream = open(*m_temporaryFileDownloadPath);
    if (!m_fileDownloadOutputStream)
        return false;
    if (!inflatingOnTheFly)
        return true;
    // The path for the inflated body is kept and reused if it was set earlier.
    if (!m_temporaryUncompressedDataDownloadPath)
        m_temporaryUncompressedDataDownloadPath = nethttp::temporaryFilePath();
    m_inflatedFileDownloadOutputStream = open(*m_temporaryUncompressedDataDownloadPath);
    return m_inflatedFileDownloadOutputStream != nullptr;
}

void NetHTTPRequest::writeToDownloadFiles(std::span<const std::uint8_t> arrived, const Data* inflated)
{
    // The files open on the first chunk. If opening fails, the request has already failed and the
    // chunk is dropped.
    if (!m_fileDownloadOutputStream && !openDownloadFiles(inflated != nullptr))
        return;
    bool written = std::fwrite(arrived.data(), 1, arrived.size(), m_fileDownloadOutputStream) == arrived.size();
    // An empty inflated chunk is not written. The raw bytes always go to the temporary file, even
    // when an inflated copy is kept.
    if (written && inflated && !inflated->empty())
        written = std::fwrite(inflated->data(), 1, inflated->size(), m_inflatedFileDownloadOutputStream) == inflated->size();
    if (!written) {
        auto underlying = Error::fromErrno("write " + *m_temporaryFileDownloadPath, errno);
        failWithError(
            errorWithCode(NetFileManagementError, format("Failed to write file at path '%@'", *m_temporaryFileDownloadPath), &underlying));
    }
}

void NetHTTPRequest::keepReceivedData(std::span<const std::uint8_t> bytes)
{
    if (!m_rawResponseData)
        m_rawResponseData = Data {};
    // The cap is checked before appending. Example: a maximum of 1000 with 900 kept and 200
    // arriving fails, discarding everything, while exactly 1000 is allowed. When inflating on the
    // fly, the cap counts inflated bytes.
    if (m_rawResponseData->size() + bytes.size() > m_maximumResponseSize) {
        m_rawResponseData.reset();
        failWithError(errorWithCode(
            NetConnectionFailureErrorType, format("The response is larger than %d bytes", static_cast<long long>(m_maximumResponseSize))));
        return;
    }
    m_rawResponseData->insert(m_rawResponseData->end(), bytes.begin(), bytes.end());
}

void NetHTTPRequest::handleStreamComplete()
{
    stopStatusTimer();
    m_downloadComplete = true;
    // When no body bytes came, the header has not been read yet. A cached answer finishes the
    // request from useDataFromCache, hence the return.
    if (!m_responseHeaders) {
        readResponseHeaders();
        if (m_didUseCachedResponse)
            return;
    }
    // This is captured once, and the steps below all use this value.
    const bool authenticationPending = m_authenticationNeeded != NetAuthenticationState::None;
    m_lastBytesSent = m_totalBytesSent;
    if (m_readStream)
        m_totalBytesSent = m_readStream->requestBytesWritten();
    m_complete = true;
    // An unknown length becomes the bytes read, so progress can reach its end.
    if (m_contentLength == 0)
        m_contentLength = m_totalBytesRead;
    // Reports take the progress lock themselves, so they go before the file work does.
    updateProgressIndicators();
    // This takes the progress lock itself, which is why the reports above must run before it.
    const std::optional<Error> fileError = finishReceivedBody(authenticationPending);

    // A connection that will not be reused stops delivering events right away.
    if (!m_connectionCanBeReused)
        unscheduleReadStream();
    {
        std::lock_guard connections(classState().connectionsLock);
        if (m_connectionInfo) {
            m_connectionInfo->request.reset();
            // The pool record is released for other requests, and expirePersistentConnections
            // removes it once this Keep-Alive timeout has passed.
            m_connectionInfo->expires = nethttp::now() + m_persistentConnectionTimeoutSeconds;
        }
    }
    // While credentials are pending the stream stays in place, and startRequest closes it after
    // opening the retry.
    if (!authenticationPending)
        destroyReadStream();

    // Redirects and challenges continue from handleNetworkEvent. A cached answer finished
    // elsewhere.
    if (!m_needsRedirect && !authenticationPending && !m_didUseCachedResponse) {
        if (fileError)
            failWithError(*fileError);
        else
            requestFinished();
        markAsFinished();
    }
}

// Puts the whole body where it belongs (the destination file, or inflated in memory),
// drops the temporary upload files and stores the answer in the cache; the error that
// should fail the request, if any.
std::optional<Error> NetHTTPRequest::finishReceivedBody(bool authenticationPending)
{
    std::lock_guard progress(classState().progressLock);
    std::optional<Error> fileError;
    const bool inflatedOnTheFly = m_dataDecompressor != nullptr;
    // A decompressor that never reached the end of the gzip stream means the body was cut short.
    // This is not reported when the body was not wanted anyway (a redirect or a challenge).
    if (m_dataDecompressor && !m_dataDecompressor->reachedEnd() && !m_needsRedirect && !authenticationPending)
        fileError = NetDataDecompressor::inflateErrorWithCode(-5);
    // The decompressor is dropped every time, so the next exchange starts a fresh one.
    m_dataDecompressor.reset();
    // While credentials are pending, the temporary upload files stay so the body can be sent
    // again.
    if (m_body.madeTemporaryFile() && !authenticationPending) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
    }

    if (m_temporaryFileDownloadPath) {
        if (m_fileDownloadOutputStream) {
            std::fclose(m_fileDownloadOutputStream);
            m_fileDownloadOutputStream = nullptr;
        }
        if (m_inflatedFileDownloadOutputStream) {
            std::fclose(m_inflatedFileDownloadOutputStream);
            m_inflatedFileDownloadOutputStream = nullptr;
        }
        // During a followed redirect that may resume, the temporary file stays where it is.
        // Nothing moves without a destination or after an earlier error.
        if (!(m_shouldRedirect && m_needsRedirect && m_allowResumeForFileDownloads) && m_downloadDestinationPath && !fileError)
            fileError = moveDownloadToDestination(inflatedOnTheFly);
    } else if (m_rawResponseData && isResponseCompressed() && m_shouldWaitToInflateCompressedResponses && !m_needsRedirect
        && !authenticationPending && !fileError) {
        // A body kept in memory is inflated only when inflation waited and the answer is the final
        // one.
        fileError = inflateReceivedData();
    }

    // Only a fresh answer without errors is stored, never one that came from the cache.
    if (auto cache = m_downloadCache.lock(); cache && !m_didUseCachedResponse && !fileError)
        cache->storeResponseForRequest_maxAge(*this, m_secondsToCache);
    return fileError;
}

std::optional<Error> NetHTTPRequest::moveDownloadToDestination(bool inflatedOnTheFly)
{
    const std::string& destination = *m_downloadDestinationPath;
    // A body kept compressed on disk is inflated into place, and the compressed temporary file is
    // removed whether or not that succeeds.
    if (isResponseCompressed() && m_shouldWaitToInflateCompressedResponses && !inflatedOnTheFly) {
        auto failure = inflateDownloadToDestination();
        removeTemporaryDownloadFile();
        return failure;
    }
    // When inflated on the fly, the inflated file becomes the destination and the compressed copy
    // is deleted.
    if (inflatedOnTheFly && m_temporaryUncompressedDataDownloadPath) {
        std::optional<Error> failure;
        if (auto moved = replaceFile(*m_temporaryUncompressedDataDownloadPath, destination); !moved.ok())
            failure = moveError(*m_temporaryUncompressedDataDownloadPath, destination, moved.error());
        m_temporaryUncompressedDataDownloadPath.reset();
        removeTemporaryDownloadFile();
        return failure;
    }
    if (auto moved = replaceFile(*m_temporaryFileDownloadPath, destination); !moved.ok())
        return moveError(*m_temporaryFileDownloadPath, destination, moved.error());
    // The path is cleared only after a successful move. On failure it keeps naming the temporary
    // file.
    m_temporaryFileDownloadPath.reset();
    return std::nullopt;
}

// Inflated next to the destination first, so a failure leaves no half-written file there.
std::optional<Error> NetHTTPRequest::inflateDownloadToDestination()
{
    const std::string& destination = *m_downloadDestinationPath;
    std::string staging = destination + "." + makeUUIDString() + ".part";
    Error failure;
    // The inflated size is capped by m_maximumInflatedSize. A failed inflation removes the partly
    // written staging file.
    if (!NetDataDecompressor::uncompressDataFromFile_toFile_error(*m_temporaryFileDownloadPath, staging, &failure, m_maximumInflatedSize)) {
        (void)FileManager::removeItem(staging);
        return failure;
    }
    if (auto moved = replaceFile(staging, destination); !moved.ok()) {
        (void)FileManager::removeItem(staging);
        return moveError(staging, destination, moved.error());
    }
    return std::nullopt;
}

// Inflated once now, so a corrupt or oversized body fails the request instead of
// finishing it without data.
std::optional<Error> NetHTTPRequest::inflateReceivedData()
{
    Error failure;
    auto inflated
        = NetDataDecompressor::uncompressData_error(*m_rawResponseData, &failure, std::min(m_maximumInflatedSize, m_maximumResponseSize));
    if (inflated) {
        m_inflatedResponseData = std::move(inflated);
        return std::nullopt;
    }
    // An empty raw body that does not inflate is no error, so the request finishes without data.
    if (!m_rawResponseData->empty())
        return failure;
    return std::nullopt;
}

void NetHTTPRequest::handleStreamError()
{
    std::optional<HTTPExchangeStream::StreamError> streamError;
    if (m_readStream)
        streamError = m_readStream->streamError();
    // If an error is already set, the request is only cancelled and its status checked, without
    // adding a second error.
    if (m_error) {
        cancelLoad();
        checkRequestStatus();
        return;
    }
    // A lost connection gets one retry on a new connection. After the first retry,
    // retryUsingNewConnection returns false.
    if (streamError && streamError->kind == HTTPExchangeStream::ErrorKind::ConnectionLost && retryUsingNewConnection())
        return;
    std::string message = "A connection failure occurred";
    if (streamError && streamError->kind == HTTPExchangeStream::ErrorKind::TLSFailure)
        message = format(
            "%@: SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set to wrong date)", message);
    cancelLoad();
    // The stream's own error is attached as the underlying one when there is one.
    failWithError(errorWithCode(NetConnectionFailureErrorType, message, streamError ? &streamError->error : nullptr));
    checkRequestStatus();
}

void NetHTTPRequest::updatePartialDownloadSize()
{
    // This applies only to resumable downloads that have both a destination and a temporary path.
    if (!m_allowResumeForFileDownloads || !m_downloadDestinationPath || !m_temporaryFileDownloadPath)
        return;
    // A missing temporary file leaves m_partialDownloadSize as it was.
    if (!FileManager::fileExists(*m_temporaryFileDownloadPath))
        return;
    auto size = FileManager::fileSize(*m_temporaryFileDownloadPath);
    if (!size.ok()) {
        failWithError(
            errorWithCode(NetFileManagementError, format("Failed to get attributes for file at path '%@'", *m_temporaryFileDownloadPath)));
        return;
    }
    // buildRequestHeaders uses this size for the Range header.
    m_partialDownloadSize = size.value();
}

void NetHTTPRequest::useDataFromCache()
{
    auto mainRequest = m_mainRequest.lock();
    // The cached answer goes to the main request when there is one, otherwise to this request.
    auto target = mainRequest ? mainRequest : self();
    auto cache = m_downloadCache.lock();

    if (m_readStream) {
        // The exchange that asked (a revalidation) is done with: its connection is not
        // kept, as its answer was not read to the end.
        stopStatusTimer();
        m_connectionCanBeReused = false;
        {
            std::lock_guard connections(classState().connectionsLock);
            if (m_connectionInfo) {
                m_connectionInfo->request.reset();
                // The record is also taken out of the pool, so no later request picks up this
                // half-read connection.
                std::erase(classState().pool, m_connectionInfo);
                m_connectionInfo.reset();
            }
        }
        destroyReadStream();
    }

    if (cache && m_url) {
        auto headers = cache->cachedResponseHeadersForURL(*m_url);
        auto dataPath = cache->pathToCachedResponseDataForURL(*m_url);
        if (headers && dataPath) {
            m_responseStatusCode
                = static_cast<int>(std::strtol(headers->get("X-NetHTTPRequest-Response-Status-Code").value_or("0").c_str(), nullptr, 10));
            m_didUseCachedResponse = true;
            target->m_responseHeaders = *headers;
            // A body held in memory is loaded from the cache. A download instead points its
            // destination at the cached data file.
            if (!target->m_downloadDestinationPath)
                target->m_rawResponseData = cache->cachedResponseDataForURL(*m_url).value_or(Data {});
            else
                target->m_downloadDestinationPath = *dataPath;
            std::string length;
            // The length is read from this request's own headers. When this request is the target,
            // those are the cached headers just set. The main request's byte count takes this
            // request's length.
            if (m_responseHeaders)
                length = m_responseHeaders->get("Content-Length").value_or("0");
            target->m_contentLength = std::strtoull(length.c_str(), nullptr, 10);
            target->m_totalBytesRead = m_contentLength;
            target->parseStringEncodingFromHeaders();
            target->m_responseCookies = net::CookieJar::cookiesFromResponseHeaders(*headers, *m_url);
            // A cached redirect is followed like a live one and returns without finishing.
            if (willRedirect()) {
                m_downloadComplete = true;
                if (!willAskDelegateToConfirmRedirect())
                    performRedirect();
                return;
            }
        }
    }
    target->m_complete = true;
    target->m_downloadComplete = true;
    // The original URL is recorded only when no redirect has happened.
    if (target->m_redirectCount == 0)
        target->m_originalURL = target->m_url;
    target->updateProgressIndicators();
    target->requestFinished();
    target->markAsFinished();
    // When this request worked for a main request, it is finished as well.
    if (mainRequest)
        markAsFinished();
}
