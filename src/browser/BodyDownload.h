#pragma once

// BodyDownload: loads one http or https address into memory without blocking the run
// loop that starts it. The completion runs once on that run loop with the body of a 2xx
// answer, or with nothing when the load failed, timed out (the request's time-out), was
// answered with another status, came back empty or grew past the size limit. Destroying
// or cancelling the download stops it; the completion then never runs.

#include "platform/net/URLConnection.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class BodyDownload final : public platform::net::URLConnectionDelegate, public std::enable_shared_from_this<BodyDownload> {
public:
    using Completion = std::function<void(std::optional<platform::Data>)>;

    // Nothing when no connection can be made for the request (not http or https).
    static std::shared_ptr<BodyDownload> start(const platform::net::URLRequest& request, std::size_t maxBytes, Completion completion);
    ~BodyDownload() override;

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
    BodyDownload(std::size_t maxBytes, Completion completion);
    void complete(std::optional<platform::Data> body);

    std::size_t m_maxBytes;
    Completion m_completion;
    std::shared_ptr<platform::net::URLConnection> m_connection;
    int m_status { 0 };
    platform::Data m_body;
};
