#pragma once

// NetHTTPRequest: one HTTP request whose delegates hear of it on the main thread.
//
// NOTE: only what the main screen needs of a request so far: the progress delegate and
// dropping every delegate before cancelling. The request engine itself lands with the
// HTTP client.

#include <memory>

namespace platform {
class ProgressView;
}

class NetHTTPRequest;

// The request's delegate protocol; its messages land with the HTTP client.
class NetHTTPRequestDelegate {
public:
    virtual ~NetHTTPRequestDelegate() = default;
};

class NetHTTPRequest : public std::enable_shared_from_this<NetHTTPRequest> {
public:
    static std::shared_ptr<NetHTTPRequest> create() { return std::make_shared<NetHTTPRequest>(); }

    std::shared_ptr<NetHTTPRequestDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NetHTTPRequestDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<platform::ProgressView> downloadProgressDelegate() const { return m_downloadProgressDelegate.lock(); }
    void setDownloadProgressDelegate(std::weak_ptr<platform::ProgressView> progress) { m_downloadProgressDelegate = std::move(progress); }

    // Drops every delegate, then cancels: nobody hears of the cancellation.
    void clearDelegatesAndCancel();
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    std::weak_ptr<NetHTTPRequestDelegate> m_delegate;
    std::weak_ptr<platform::ProgressView> m_downloadProgressDelegate;
    bool m_cancelled { false };
};
