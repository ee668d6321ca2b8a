/*
 * Runs one URL connection per CSRequest and handles its delegate callbacks. didReceiveResponse
 * opens a uniquely named temporary file when a request with a result filename gets a 200.
 * didReceiveData appends to that file or to the in-memory buffer and updates progress.
 * didFinishLoading moves the file into place or turns a non-200 answer into a cloud store error.
 * Every ending goes through complete, which m_ended lets run once and which picks the failure or
 * normal completion. The process-wide activity delegate is held weakly and told of each request's
 * start and stop.
 */
#include "cloudstore/CSRequest.h"

#include "cloudstore/CSError.h"
#include "cloudstore/CSJsonParser.h"
#include "cloudstore/CSLog.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/NetErrors.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <unistd.h>

using namespace platform;
using platform::net::URLConnection;
using platform::net::URLRequest;
using platform::net::URLResponse;

namespace {

// Seconds between 1970 and the platform's reference date (2001-01-01).
constexpr double kReferenceDateOffset = 978307200.0;

Error withUserInfo(const Error& error, const Dictionary& userInfo)
{
    // Later keys win: an entry in userInfo replaces the error's own entry of the same name. The
    // underlying error is carried into the copy.
    Dictionary merged = error.userInfo();
    for (const auto& [key, value] : userInfo)
        merged.insert_or_assign(key, value);
    Error copy(error.domain(), error.code(), std::move(merged));
    if (error.underlying())
        copy.setUnderlying(*error.underlying());
    return copy;
}

}

namespace {

std::weak_ptr<CSNetworkRequestDelegate>& networkRequestDelegate()
{
    // Held weakly, so a delegate that has been destroyed simply stops being told.
    static std::weak_ptr<CSNetworkRequestDelegate> delegate;
    return delegate;
}

}

void CSRequest::setNetworkRequestDelegate(std::weak_ptr<CSNetworkRequestDelegate> delegate)
{
    networkRequestDelegate() = std::move(delegate);
}

void CSRequest::networkRequestStopped()
{
    // Prevents a second stop report. cancel, complete and the destructor all call this.
    if (!m_networkActivityReported)
        return;
    m_networkActivityReported = false;
    if (auto delegate = networkRequestDelegate().lock())
        delegate->networkRequestStopped();
}

std::shared_ptr<CSRequest> CSRequest::initWithURLRequest_andInformTarget_selector(URLRequest request, Completion completion)
{
    // Made with new because the constructor is private. start runs only after the shared_ptr
    // exists, since it calls weak_from_this.
    std::shared_ptr<CSRequest> made(new CSRequest(std::move(request), std::move(completion)));
    if (auto delegate = networkRequestDelegate().lock()) {
        made->m_networkActivityReported = true;
        delegate->networkRequestStarted();
    }
    made->start();
    return made;
}

CSRequest::CSRequest(URLRequest request, Completion completion) : m_request(std::move(request)), m_completion(std::move(completion))
{
}

CSRequest::~CSRequest()
{
    // Teardown runs in order: the connection, then the activity report, then the open file, then
    // any temporary file not yet moved into place.
    if (m_connection)
        m_connection->cancel();
    networkRequestStopped();
    closeFile();
    if (m_tempFilename)
        (void)FileManager::removeItem(*m_tempFilename);
}

void CSRequest::start()
{
    // A server's answer never grows past what a download may hold, even while the engine
    // inflates it.
    if (!m_request.maximumBodyLength())
        m_request.setMaximumBodyLength(kMaxDownloadBytes);
    m_connection = URLConnection::create(m_request, weak_from_this());
    if (m_connection)
        return;
    // The connection refused the request (not http or https): fail on the next turn, as a
    // started load would.
    RunLoop::current()->post([weak = weak_from_this()] {
        // The weak capture lets a request destroyed before that turn skip the failure.
        if (auto self = weak.lock())
            self->fail(net::urlError(net::URLErrorUnsupportedURL, self->m_request.url().absoluteString()));
    });
}

void CSRequest::setError(std::optional<Error> error)
{
    if (!error) {
        m_error.reset();
        return;
    }
    // An identical error (same domain, code and user info) is neither stored again nor logged
    // again.
    if (m_error && m_error->domain() == error->domain() && m_error->code() == error->code() && m_error->userInfo() == error->userInfo())
        return;
    m_error = std::move(error);
    // A cloud store 304 is stored but not logged. loadMetadata reports it as unchanged rather than
    // as a failure.
    if (m_error->domain() == kCSErrorDomain && m_error->code() == 304)
        return;
    // The log prefers the service's own "error" text when it is a string, and otherwise uses the
    // localized description.
    const Value& entry = m_error->userInfo().count("error") ? m_error->userInfo().at("error") : Value();
    std::string detail = entry.isString() ? entry.asString() : m_error->localizedDescription();
    CloudStoreSdkLogWarning("CloudStoreSDK: error making request to %@ - %@", m_request.url().path(), detail);
}

std::int64_t CSRequest::contentLength() const
{
    if (!m_response)
        return 0;
    auto header = m_response->allHeaderFields().get("Content-Length");
    if (!header)
        return 0;
    std::string text = text::trimWhitespace(*header);
    std::int64_t length = 0;
    // The header is trimmed first, so " 1024 " gives 1024. "12abc" stops early, and an overflowing
    // number sets ec; both give 0.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec != std::errc() || end != text.data() + text.size())
        return 0;
    return length;
}

std::optional<std::string> CSRequest::resultString() const
{
    std::string text(m_resultData.begin(), m_resultData.end());
    if (!text::isValidUTF8(text))
        return std::nullopt;
    return text;
}

std::optional<Value> CSRequest::resultJSON() const
{
    auto text = resultString();
    // A body that is not UTF-8 reaches JSONValue as an empty optional.
    return JSONValue(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

std::optional<Value> CSRequest::parseResponseAsType(Expected kind)
{
    // An earlier error stays the error, and the body is not parsed at all.
    if (m_error)
        return std::nullopt;
    auto value = resultJSON();
    // Because of the kind check, a JSON array sent to a call that expects a dictionary is also an
    // invalid response.
    if (value && (kind == Expected::Dictionary ? value->isDictionary() : value->isArray()))
        return value;
    setError(Error(kCSErrorDomain, CSErrorInvalidResponse, m_userInfo));
    return std::nullopt;
}

void CSRequest::cancel()
{
    if (m_connection)
        m_connection->cancel();
    // m_ended makes any later fail or complete return at once. Clearing both completions means
    // none can be called afterwards.
    m_ended = true;
    m_completion = nullptr;
    m_failure = nullptr;
    networkRequestStopped();
    closeFile();
    removeTemporaryFile("CSRequest#cancel Error removing temp file: %@");
}

std::optional<URLRequest> CSRequest::willSendRequest(URLConnection&, URLRequest, const URLResponse&)
{
    // The request carries its signature; it goes to the host it was signed for or nowhere.
    return std::nullopt;
}

void CSRequest::didReceiveResponse(URLConnection&, const URLResponse& response)
{
    m_response = response;
    if (!writesToFile())
        return;
    // Milliseconds since the platform reference date: seconds since 1970, minus the offset, times
    // 1000. mkstemp later replaces the six X's.
    double milliseconds = (currentDate().secondsSince1970 - kReferenceDateOffset) * 1000.0;
    // The time names the file as it always did; the random suffix keeps two downloads
    // that start in the same millisecond from sharing (and corrupting) one file.
    std::string pattern = path::appendingPathComponent(Folders::temporary(), format("%.0f-XXXXXX", milliseconds));
    // mkstemp creates and opens the file exclusively under a unique name. fdopen wraps the
    // descriptor so fwrite can be used.
    int fd = ::mkstemp(pattern.data());
    if (fd >= 0)
        m_file = ::fdopen(fd, "wb");
    // If fdopen fails, the descriptor is closed and the empty file removed. m_tempFilename stays
    // unset, and didFinishLoading reports that as an error.
    if (fd < 0 || !m_file) {
        if (fd >= 0) {
            ::close(fd);
            (void)FileManager::removeItem(pattern);
        }
        CloudStoreSdkLogError("CSRequest#connection:didReceiveData: Error creating file at path: %@", pattern);
        return;
    }
    m_tempFilename = pattern;
}

void CSRequest::didReceiveData(URLConnection& connection, Data&& piece)
{
    const std::size_t length = piece.size();
    if (writesToFile()) {
        // Without a file (it could not be made) the bytes are dropped; the finish then
        // reports the failure.
        if (m_file && std::fwrite(piece.data(), 1, length, m_file) != length) {
            // A short write abandons the file. m_tempFilename is reset, so the finish reports that
            // the download file could not be made.
            closeFile();
            removeTemporaryFile("CSRequest#connection:didReceiveData: error removing temporary file: %@");
        }
    } else {
        // The limit is checked before appending. With the 16 MiB limit (16,777,216 bytes), a
        // buffer of 16,777,000 receiving 300 more bytes fails the request instead of growing.
        if (m_resultData.size() + length > kMaxResultBytes) {
            // The connection is cancelled so that no further data arrives for a request that has
            // ended.
            connection.cancel();
            fail(Error(kCSErrorDomain, CSErrorGenericError,
                { { kLocalizedDescriptionKey, format("The answer is longer than %u bytes.", static_cast<unsigned>(kMaxResultBytes)) } }));
            return;
        }
        platform::net::appendReceivedData(m_resultData, std::move(piece));
    }
    m_bytesDownloaded += static_cast<std::int64_t>(length);
    std::int64_t expected = contentLength();
    if (expected > 0) {
        // Progress is bytes so far over Content-Length, so 512 of 2048 gives 0.25. Without a
        // usable length, no download progress is reported.
        m_downloadProgress = static_cast<float>(m_bytesDownloaded) / static_cast<float>(expected);
        if (m_downloadProgressCall)
            m_downloadProgressCall(*this);
    }
}

void CSRequest::didSendBodyData(URLConnection&, std::int64_t, std::int64_t totalWritten, std::int64_t totalExpected)
{
    // With no known total (0 or negative), no upload progress is reported.
    if (totalExpected <= 0)
        return;
    m_uploadProgress = static_cast<float>(totalWritten) / static_cast<float>(totalExpected);
    if (m_uploadProgressCall)
        m_uploadProgressCall(*this);
}

void CSRequest::didFinishLoading(URLConnection&)
{
    bool wroteFile = writesToFile();
    closeFile();
    // There are three outcomes. A 200 written to a file is checked and moved. Any other status
    // becomes an error carrying the service's JSON. A 200 kept in memory needs nothing here.
    if (statusCode() == 200 && wroteFile) {
        // No temporary name means the file was never created or a write failed. This is reported
        // as an EIO errno error.
        if (!m_tempFilename) {
            setError(withUserInfo(Error::fromErrno("create the download file", EIO), m_userInfo));
        } else if (auto attributes = FileManager::attributes(*m_tempFilename); !attributes) {
            CloudStoreSdkLogError("CSRequest#connectionDidFinishLoading: error getting file attrs: %@", attributes.error());
            removeTemporaryFile("CSRequest#connectionDidFinishLoading: error removing temporary file: %@");
            setError(withUserInfo(attributes.error(), m_userInfo));
        } else if (contentLength() != 0 && static_cast<std::uint64_t>(contentLength()) != attributes->size) {
            removeTemporaryFile("CSRequest#connectionDidFinishLoading: error removing temporary file: %@");
            setError(Error(kCSErrorDomain, CSErrorSizeMismatch, m_userInfo));
        } else {
            // An existing file at the destination is removed first so the move can take its place.
            if (FileManager::fileExists(*m_resultFilename))
                (void)FileManager::removeItem(*m_resultFilename);
            if (auto moved = FileManager::moveItem(*m_tempFilename, *m_resultFilename); !moved) {
                CloudStoreSdkLogError(
                    "CSRequest#connectionDidFinishLoading: error moving temp file to desired location: %@", moved.error());
                removeTemporaryFile("CSRequest#connectionDidFinishLoading: error removing temporary file: %@");
                setError(withUserInfo(moved.error(), m_userInfo));
            }
            // Reset after the move, or after a failed move's cleanup, so the destructor does not
            // remove a file that was moved.
            m_tempFilename.reset();
        }
    } else if (statusCode() != 200) {
        // The request's user info is the base, and keys from a JSON dictionary in the answer
        // override it.
        Dictionary info = m_userInfo;
        if (!m_resultData.empty()) {
            CSJsonParser parser;
            auto text = resultString();
            auto parsed = parser.objectWithString(text ? std::optional<std::string_view>(*text) : std::nullopt);
            if (parsed && parsed->isDictionary()) {
                for (const auto& [key, value] : parsed->asDictionary())
                    info.insert_or_assign(key, value);
            } else if (!parsed) {
                info.insert_or_assign("errorMessage", text ? *text : std::string(m_resultData.begin(), m_resultData.end()));
            }
        }
        // The HTTP status itself becomes the error code, for example 404 or 401;
        // checkForAuthenticationFailure looks for 401.
        setError(Error(kCSErrorDomain, statusCode(), std::move(info)));
    }
    complete();
}

void CSRequest::didFailWithError(URLConnection&, const Error& error)
{
    fail(error);
}

void CSRequest::fail(const Error& error)
{
    // A request that has already ended, by completing or being cancelled, ignores late failures.
    if (m_ended)
        return;
    closeFile();
    setError(withUserInfo(error, m_userInfo));
    // Progress is reset so a failed request shows none.
    m_bytesDownloaded = 0;
    m_downloadProgress = 0;
    m_uploadProgress = 0;
    removeTemporaryFile("CSRequest#connection:didFailWithError: error removing temporary file: %@");
    complete();
}

void CSRequest::complete()
{
    if (m_ended)
        return;
    m_ended = true;
    // Keep this request alive through the completion, which usually drops the owner's hold.
    auto self = shared_from_this();
    networkRequestStopped();
    // The failure completion is used only when there is an error and one was set. Otherwise the
    // normal completion runs, with or without an error.
    Completion call = m_error && m_failure ? std::move(m_failure) : std::move(m_completion);
    // Both slots are emptied before the call, so neither can run a second time.
    m_completion = nullptr;
    m_failure = nullptr;
    if (call)
        call(*this);
}

void CSRequest::closeFile()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void CSRequest::removeTemporaryFile(const char* context)
{
    if (!m_tempFilename)
        return;
    if (auto removed = FileManager::removeItem(*m_tempFilename); !removed)
        CloudStoreSdkLogError(context, removed.error());
    // Reset even when removal fails, so the same file is not removed twice.
    m_tempFilename.reset();
}
