#pragma once

// CSRequest: one HTTP exchange of the cloud store client over an asynchronous URL
// connection on the main run loop. It collects the answer in memory, or for a download
// into a temporary file that is moved to the result path when the whole answer arrived,
// turns a failed answer into an error of the cloud store domain (the HTTP status as code,
// the service's JSON error entries in the user info) and ends with exactly one completion
// (the failure completion when there is an error and one is set), or none once cancelled.
//
// Signed requests carry credentials, so redirects are never followed: a redirect answer
// is the answer, and fails with its status. An answer kept in memory may be at most
// kMaxResultBytes long; a longer one fails with CSErrorGenericError.
//
// The completions are called with the request; they belong to the owner (the REST
// client), which keeps the request until its completion has run. Destroying a request
// cancels it.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLConnection.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Told when cloud store requests start and stop, e.g. to show network activity.
class CSNetworkRequestDelegate {
public:
    virtual ~CSNetworkRequestDelegate() = default;
    virtual void networkRequestStarted() = 0;
    virtual void networkRequestStopped() = 0;
};

class CSRequest final : public platform::net::URLConnectionDelegate, public std::enable_shared_from_this<CSRequest> {
public:
    using Completion = std::function<void(CSRequest&)>;

    // The longest answer kept in memory, and the longest written to a file.
    static constexpr std::size_t kMaxResultBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxDownloadBytes = 64 * 1024 * 1024;

    // Starts loading at once; `completion` is the "selector" every outcome goes to.
    static std::shared_ptr<CSRequest> initWithURLRequest_andInformTarget_selector(platform::net::URLRequest request, Completion completion);
    ~CSRequest() override;

    // The process-wide network-activity delegate (main thread): each request reports its
    // start when it is made and its stop once, when it finishes, fails or is cancelled.
    // Nothing in the application sets one yet.
    static void setNetworkRequestDelegate(std::weak_ptr<CSNetworkRequestDelegate> delegate);

    const platform::net::URLRequest& request() const { return m_request; }
    const platform::Dictionary& userInfo() const { return m_userInfo; }
    void setUserInfo(platform::Dictionary userInfo) { m_userInfo = std::move(userInfo); }
    const std::optional<std::string>& resultFilename() const { return m_resultFilename; }
    void setResultFilename(std::optional<std::string> path) { m_resultFilename = std::move(path); }
    const std::optional<platform::Error>& error() const { return m_error; }
    // Replaces the error and logs it (except a 304 of the cloud store domain).
    void setError(std::optional<platform::Error> error);
    const std::optional<platform::net::URLResponse>& response() const { return m_response; }
    const platform::Data& resultData() const { return m_resultData; }
    float uploadProgress() const { return m_uploadProgress; }
    float downloadProgress() const { return m_downloadProgress; }

    void setFailureSelector(Completion completion) { m_failure = std::move(completion); }
    void setDownloadProgressSelector(Completion progress) { m_downloadProgressCall = std::move(progress); }
    void setUploadProgressSelector(Completion progress) { m_uploadProgressCall = std::move(progress); }

    int statusCode() const { return m_response ? m_response->statusCode() : 0; }
    // The answer's Content-Length, 0 when absent or not a number.
    std::int64_t contentLength() const;
    // The body as UTF-8 text; nothing when it is not UTF-8.
    std::optional<std::string> resultString() const;
    // The body read by the strict JSON parser (a dictionary or an array).
    std::optional<platform::Value> resultJSON() const;
    // The JSON answer when it is of the expected kind; otherwise the error becomes
    // CSErrorInvalidResponse (unless the request already failed) and nothing is returned.
    enum class Expected { Dictionary, Array };
    std::optional<platform::Value> parseResponseAsType(Expected kind);

    // Stops the exchange; no completion follows. The temporary file is removed.
    void cancel();

    // URLConnectionDelegate.
    std::optional<platform::net::URLRequest> willSendRequest(
        platform::net::URLConnection&, platform::net::URLRequest, const platform::net::URLResponse&) override;
    void didReceiveResponse(platform::net::URLConnection&, const platform::net::URLResponse&) override;
    void didReceiveData(platform::net::URLConnection&, platform::Data&& piece) override;
    void didSendBodyData(platform::net::URLConnection&, std::int64_t, std::int64_t, std::int64_t) override;
    void didFinishLoading(platform::net::URLConnection&) override;
    void didFailWithError(platform::net::URLConnection&, const platform::Error&) override;

private:
    CSRequest(platform::net::URLRequest request, Completion completion);
    void start();
    void fail(const platform::Error& error);
    void complete();
    void closeFile();
    void removeTemporaryFile(const char* context);
    void networkRequestStopped();
    bool writesToFile() const { return m_resultFilename && statusCode() == 200; }

    platform::net::URLRequest m_request;
    Completion m_completion;
    Completion m_failure;
    Completion m_downloadProgressCall;
    Completion m_uploadProgressCall;
    std::shared_ptr<platform::net::URLConnection> m_connection;
    std::FILE* m_file { nullptr };
    std::optional<std::string> m_resultFilename;
    std::optional<std::string> m_tempFilename;
    platform::Dictionary m_userInfo;
    std::optional<platform::net::URLResponse> m_response;
    std::int64_t m_bytesDownloaded { 0 };
    float m_downloadProgress { 0 };
    float m_uploadProgress { 0 };
    platform::Data m_resultData;
    std::optional<platform::Error> m_error;
    bool m_ended { false };
    // Whether the activity delegate was told of this request's start and not yet of its stop.
    bool m_networkActivityReported { false };
};
