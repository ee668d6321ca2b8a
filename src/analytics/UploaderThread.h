#pragma once

// UploaderThread: sends the analytics queue to the analytics service in one gzip-compressed
// POST and clears the uploaded rows once the service answers with a success (2xx). Despite its name it makes no
// thread: the connection runs on the calling thread's run loop (the main thread's) and its
// answers arrive there. One upload runs at a time.
//
// Where the upload goes is configured: the settings "analytics.scheme" (https unless http
// is set) and "analytics.host" (host, optionally with ":port"). Without a host nothing is sent and the
// rows stay queued. Redirects are not followed, so the application key and the records
// reach only the configured service; a redirect counts as a failed upload and keeps the
// rows. The answer's body is not used, and one that grows beyond kMaxAnswerBytes ends the
// upload as failed.

#include "platform/foundation/Value.h"
#include "platform/net/URLConnection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class UploaderThread : public platform::net::URLConnectionDelegate, public std::enable_shared_from_this<UploaderThread> {
public:
    static constexpr const char* kSchemeSetting = "analytics.scheme";
    static constexpr const char* kHostSetting = "analytics.host";
    static constexpr std::int64_t kMaxAnswerBytes = 1 << 20;

    static UploaderThread& sharedUploaderThread();
    // Cancels a running upload and starts over with an idle uploader (tests).
    static void resetSharedUploaderThread();

    bool isUploading() const { return m_isUploading; }
    // Sends whatever the queue holds; does nothing while an upload runs.
    void uploaderThreadwithApplicationKey(const std::string& applicationKey);
    // Back to idle: no connection, no status, not busy.
    void complete();

    // gzip with zlib's defaults; empty input comes back unchanged, nothing when the
    // compressor cannot start.
    static std::optional<platform::Data> gzipDeflatedDataWithData(const platform::Data& data);

    // The upload address for a key, from the settings; nothing when no usable scheme and
    // host are configured.
    static std::optional<platform::net::URL> uploadURL(const std::string& applicationKey);

    // Connection answers.
    std::optional<platform::net::URLRequest> willSendRequest(
        platform::net::URLConnection&, platform::net::URLRequest, const platform::net::URLResponse&) override;
    void didReceiveResponse(platform::net::URLConnection&, const platform::net::URLResponse&) override;
    void didReceiveData(platform::net::URLConnection&, platform::Data&& piece) override;
    void didFinishLoading(platform::net::URLConnection&) override;
    void didFailWithError(platform::net::URLConnection&, const platform::Error&) override;

    static void logMessage(const std::string& text);

    UploaderThread() = default;
    ~UploaderThread() override;

private:
    void cancelConnection();

    std::shared_ptr<platform::net::URLConnection> m_uploadConnection;
    std::int32_t m_responseStatusCode { 0 };
    bool m_isUploading { false };
    bool m_redirectRefused { false };
    std::int64_t m_answerBytes { 0 };
};
