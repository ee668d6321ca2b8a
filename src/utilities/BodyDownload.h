#pragma once

// BodyDownload: loads one http or https address into memory without blocking the run
// loop that starts it. The completion runs once on that run loop with the body of a 2xx
// answer, or with nothing when the load failed, timed out (the request's time-out), was
// answered with another status, came back empty or grew past the size limit, or did
// not end within its overall time-out (the request's own, or overallTimeoutFor). Destroying
// or cancelling the download stops it; the completion then never runs.
//
// `fetch` is the same load for callers that read more of its ending: the answer's
// response whatever its status, the body as far as it came, and the connection's failure
// (a body past the size limit fails as URLErrorDataLengthExceedsMaximum).

#include "platform/net/URLConnection.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class BodyDownload final : public platform::net::URLConnectionDelegate, public std::enable_shared_from_this<BodyDownload> {
public:
    using Completion = std::function<void(std::optional<platform::Data>)>;
    struct Answer {
        // The last response; none when the connection failed before one came.
        std::optional<platform::net::URLResponse> response;
        platform::Data body;
        std::optional<platform::Error> error;
    };
    using AnswerCompletion = std::function<void(Answer&)>;

    // Nothing when no connection can be made for the request (not http or https).
    static std::shared_ptr<BodyDownload> start(const platform::net::URLRequest& request, std::size_t maxBytes, Completion completion);
    static std::shared_ptr<BodyDownload> fetch(const platform::net::URLRequest& request, std::size_t maxBytes, AnswerCompletion completion);
    ~BodyDownload() override;

    // The whole load's time-out for a request that sets none: a few times its time-out
    // without progress, and never less than two minutes.
    static constexpr double kMinOverallTimeout = platform::net::kMinOverallTimeout;
    static constexpr double kOverallTimeoutFactor = platform::net::kOverallTimeoutFactor;
    static double overallTimeoutFor(const platform::net::URLRequest& request);

    void cancel();
    // Until the completion has run (or the download was cancelled).
    bool isRunning() const { return m_connection != nullptr; }
    // The status of the answer and, when it was not a 2xx one, its body: a service's reason
    // for refusing, read while the completion runs.
    int status() const { return m_status; }
    const platform::Data& refusal() const { return m_body; }

    void didReceiveResponse(platform::net::URLConnection&, const platform::net::URLResponse& response) override;
    void didReceiveData(platform::net::URLConnection&, platform::Data&& piece) override;
    void didFinishLoading(platform::net::URLConnection&) override;
    void didFailWithError(platform::net::URLConnection&, const platform::Error&) override;

private:
    BodyDownload(std::size_t maxBytes, Completion completion, AnswerCompletion answerCompletion);
    static std::shared_ptr<BodyDownload> begin(std::shared_ptr<BodyDownload> download, const platform::net::URLRequest& request);
    void complete(std::optional<platform::Data> body);
    void end(std::optional<platform::Error> error);

    std::size_t m_maxBytes;
    Completion m_completion;
    AnswerCompletion m_answerCompletion;
    std::optional<platform::net::URLResponse> m_response;
    std::shared_ptr<platform::net::URLConnection> m_connection;
    int m_status { 0 };
    platform::Data m_body;
};
