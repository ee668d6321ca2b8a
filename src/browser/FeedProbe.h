#pragma once

// FeedProbe: after a page failed to load, asks the server what the address is, to find
// out whether it is a feed. Only the response's status and type are wanted: the probe
// stops as soon as the response arrives and never reads the body.

#include "platform/net/URLConnection.h"

#include <functional>
#include <memory>

class FeedProbe final : public platform::net::URLConnectionDelegate, public std::enable_shared_from_this<FeedProbe> {
public:
    using Answer = std::function<void(const platform::net::URLResponse&)>;

    // Nothing when no connection can be made for the request (not http or https).
    static std::shared_ptr<FeedProbe> start(const platform::net::URLRequest& request, Answer answer);
    ~FeedProbe() override;

    void cancel();

    void didReceiveResponse(platform::net::URLConnection&, const platform::net::URLResponse& response) override;
    void didFailWithError(platform::net::URLConnection&, const platform::Error&) override;

private:
    explicit FeedProbe(Answer answer) : m_answer(std::move(answer)) { }

    Answer m_answer;
    std::shared_ptr<platform::net::URLConnection> m_connection;
};
