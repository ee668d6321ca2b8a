/*
 * Sends the queued analytics records to the configured service as one gzip-compressed POST and
 * acts as the delegate of its own connection. uploaderThreadwithApplicationKey marks the object
 * busy, reads the queue, builds the address and starts the connection. The callbacks then record
 * the status, count the answer's bytes and refuse redirects. didFinishLoading deletes the uploaded
 * rows only for a 2xx answer with no refused redirect. Every path, whether it succeeds or fails,
 * ends in complete(), which resets the per-upload fields so that the next call can start. One
 * shared instance lives in a slot guarded by a mutex.
 */
#include "analytics/UploaderThread.h"

#include "analytics/AnalyticsDatabase.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"

#include <zlib.h>

#include <mutex>

using namespace platform;
using namespace platform::net;

namespace {

// Seconds, handed to the request as its timeout.
constexpr double kUploadTimeout = 60.0;
// The output buffer grows by this much each time deflate fills it; for example, 40000 compressed
// bytes pass through 16384, 32768 and 49152 bytes and are then trimmed to 40000.
constexpr std::size_t kOutputStep = 16384;

// Never destroyed: an upload still running at exit must not be torn down after the run
// loop and the network engine it uses are gone.
std::shared_ptr<UploaderThread>& sharedUploaderSlot()
{
    static auto* uploader = new std::shared_ptr<UploaderThread>();
    return *uploader;
}

// One mutex covers both the lazy creation and the reset of the slot.
std::mutex& sharedUploaderLock()
{
    static std::mutex lock;
    return lock;
}

bool isSuccess(int status)
{
    // Inclusive at both ends: 204 counts as a success, while 199 and 300 do not.
    return status >= 200 && status <= 299;
}

}

UploaderThread& UploaderThread::sharedUploaderThread()
{
    // The lock is held across the check and the creation, so concurrent first callers all get the
    // same instance.
    std::lock_guard guard(sharedUploaderLock());
    auto& slot = sharedUploaderSlot();
    if (!slot)
        slot = std::make_shared<UploaderThread>();
    return *slot;
}

void UploaderThread::resetSharedUploaderThread()
{
    // The uploader is moved out under the lock and cancelled after the lock is released, so
    // cancelConnection and complete never run while it is held.
    std::shared_ptr<UploaderThread> old;
    {
        std::lock_guard guard(sharedUploaderLock());
        old = std::move(sharedUploaderSlot());
    }
    if (old)
        old->cancelConnection();
}

UploaderThread::~UploaderThread()
{
    cancelConnection();
}

void UploaderThread::logMessage(const std::string&)
{
    // Analytics show nothing; the texts stay so that a build may route them to a log.
}

void UploaderThread::cancelConnection()
{
    // complete() runs even when there is no connection, so an idle uploader is reset as well.
    if (m_uploadConnection)
        m_uploadConnection->cancel();
    complete();
}

void UploaderThread::complete()
{
    m_responseStatusCode = 0;
    m_uploadConnection.reset();
    m_isUploading = false;
    m_redirectRefused = false;
    // The answer count starts again at zero for the next upload's size check.
    m_answerBytes = 0;
}

std::optional<URL> UploaderThread::uploadURL(const std::string& applicationKey)
{
    // The records and the application key travel encrypted unless plain http is asked for.
    std::string scheme = text::toLowerASCII(Settings::string(kSchemeSetting, "https"));
    std::string host = Settings::string(kHostSetting);
    if ((scheme != "http" && scheme != "https") || host.empty() || applicationKey.empty())
        return std::nullopt;
    // The key is percent-escaped so that it stays a single path segment.
    std::string path = format("/api/v2/applications/%@/uploads", escapeComponent(applicationKey));
    auto url = URL::parse(scheme + "://" + host + path);
    // The host setting must be a host (and port) only: anything that would move the path,
    // add credentials or change the scheme makes the address unusable.
    if (!url || url->scheme() != scheme || url->host().empty() || url->user() || url->pathAndQuery() != path || url->fragment())
        return std::nullopt;
    return url;
}

void UploaderThread::uploaderThreadwithApplicationKey(const std::string& applicationKey)
{
    // Either sign of a running upload is enough to refuse a second one.
    if (m_uploadConnection || m_isUploading) {
        logMessage("Upload already in progress.  Aborting.");
        return;
    }
    logMessage("Beginning upload process");
    // The flag is set before any work, so a call made during the rest of this method is refused.
    m_isUploading = true;

    std::string blob = AnalyticsDatabase::sharedAnalyticsDatabase().uploadBlobString();
    if (blob.empty()) {
        logMessage("Abandoning upload. There are no new events.");
        complete();
        return;
    }
    auto url = uploadURL(applicationKey);
    if (!url) {
        logMessage("Abandoning upload. No analytics service is configured.");
        complete();
        return;
    }

    Data bytes(blob.begin(), blob.end());
    logMessage(format("Upload data: %d bytes", static_cast<int>(bytes.size())));
    auto compressed = gzipDeflatedDataWithData(bytes);
    if (!compressed || compressed->empty()) {
        // An empty body would be answered like a full one and the rows lost with it.
        logMessage("Upload failed: the records could not be compressed.");
        complete();
        return;
    }

    URLRequest request(*url, URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kUploadTimeout);
    request.setHTTPMethod("POST");
    request.setHTTPShouldHandleCookies(false);
    request.setValueForHTTPHeaderField("application/x-gzip", "Content-Type");
    request.setValueForHTTPHeaderField("gzip", "Content-Encoding");
    // The length is taken from the compressed data before the body is moved into the request.
    request.setValueForHTTPHeaderField(format("%d", static_cast<int>(compressed->size())), "Content-Length");
    request.setHTTPBody(std::move(*compressed));
    // kMaxAnswerBytes is 1 << 20, that is 1048576 bytes.
    request.setMaximumBodyLength(kMaxAnswerBytes);

    logMessage("Spawning new thread for upload");
    // The connection holds this object weakly, which requires that it be owned by a shared_ptr, as
    // the shared slot owns it.
    m_uploadConnection = URLConnection::create(request, weak_from_this());
    if (!m_uploadConnection) {
        logMessage("Upload failed: the request cannot be sent.");
        complete();
    }
}

std::optional<URLRequest> UploaderThread::willSendRequest(URLConnection&, URLRequest, const URLResponse&)
{
    // The records and the key go to the configured service only.
    m_redirectRefused = true;
    // The flag makes didFinishLoading report a failure and keep the rows, even when the status
    // saved is 2xx.
    return std::nullopt;
}

void UploaderThread::didReceiveResponse(URLConnection&, const URLResponse& response)
{
    m_responseStatusCode = response.statusCode();
}

void UploaderThread::didReceiveData(URLConnection& connection, Data&& piece)
{
    // Pieces are summed across calls; for example, two pieces of 600000 bytes reach 1200000, which
    // exceeds 1048576 on the second piece.
    m_answerBytes += static_cast<std::int64_t>(piece.size());
    if (m_answerBytes > kMaxAnswerBytes) {
        logMessage("Upload failed: the answer is too large.");
        // The connection is cancelled first, then complete() drops it and clears the busy flag.
        connection.cancel();
        complete();
    }
}

void UploaderThread::didFinishLoading(URLConnection&)
{
    // The redirect check comes before the status check, so a refused redirect fails whatever code
    // was saved.
    if (m_redirectRefused) {
        logMessage(format("Upload failed with a redirect, response status code %d", m_responseStatusCode));
    } else if (!isSuccess(m_responseStatusCode)) {
        // Only a success says the service kept the records; anything else keeps them queued.
        logMessage(format("Upload failed with response status code %d", m_responseStatusCode));
    } else {
        logMessage(format("Upload completed successfully. Response code %d", m_responseStatusCode));
        (void)AnalyticsDatabase::sharedAnalyticsDatabase().deleteUploadData();
    }
    complete();
}

void UploaderThread::didFailWithError(URLConnection&, const Error& error)
{
    logMessage(format("Upload failed: %ld %@", static_cast<long>(error.code()), error.localizedDescription()));
    complete();
}

std::optional<Data> UploaderThread::gzipDeflatedDataWithData(const Data& data)
{
    // Empty input is answered with itself, without starting zlib.
    if (data.empty())
        return data;
    z_stream stream {};
    // In zlib, a windowBits of 31 (15 + 16) selects the gzip wrapper with a 32 KB window; memory
    // level 8 is zlib's default.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // zlib's input pointer is not const; deflate only reads through it.
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());

    Data output(kOutputStep);
    int status = Z_OK;
    do {
        if (stream.total_out >= output.size())
            output.resize(output.size() + kOutputStep);
        // Each round resumes writing where the previous output ended.
        stream.next_out = output.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
        status = deflate(&stream, Z_FINISH);
    } while (stream.avail_out == 0 && status != Z_STREAM_ERROR);
    bool finished = status == Z_STREAM_END;
    // Trimmed to what was written, and the zlib state is freed, on both success and failure.
    output.resize(stream.total_out);
    deflateEnd(&stream);
    // Only Z_STREAM_END means the whole input was compressed.
    if (!finished)
        return std::nullopt;
    return output;
}
