#pragma once

// NetQueue: an operation queue for requests that one owner sets up: it starts suspended
// (go() starts it), runs at most four requests at once, forwards each request's events to
// one delegate under the selectors the owner chose, sums the upload and download progress
// of all its requests for one pair of progress delegates, can measure each GET's size
// first with a HEAD request, and by default cancels the rest when one request fails.
// Every event arrives on the main thread.

#include "http/NetHTTPRequestDelegate.h"
#include "platform/foundation/OperationQueue.h"

#include <atomic>
#include <memory>
#include <string>

class NetQueue;

// The owner of a queue: the request messages under the queue's selectors, and the
// queue-finished message.
class NetQueueDelegate : public NetHTTPRequestDelegate {
public:
    virtual void performQueueSelector(std::string_view /*selector*/, NetQueue&) { }
};

class NetQueue : public platform::OperationQueue, public NetRequestQueueObject {
public:
    NetQueue();
    ~NetQueue() override;
    static std::shared_ptr<NetQueue> queue();
    std::shared_ptr<NetQueue> copy() const;

    void go();
    // Takes requests only; anything else is refused and logged.
    void addOperation(std::shared_ptr<platform::Operation> operation) override;
    void addHEADOperation(std::shared_ptr<platform::Operation> operation);
    void cancelAllOperations() override;
    void reset();

    std::shared_ptr<NetQueueDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NetQueueDelegate> delegate) { m_delegate = std::move(delegate); }
    std::string requestDidStartSelector, requestDidReceiveResponseHeadersSelector, requestWillRedirectSelector, requestDidFinishSelector,
        requestDidFailSelector, queueDidFinishSelector;

    std::shared_ptr<NetProgressDelegate> uploadProgressDelegate() const { return m_uploadProgressDelegate.lock(); }
    void setUploadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate);
    std::shared_ptr<NetProgressDelegate> downloadProgressDelegate() const { return m_downloadProgressDelegate.lock(); }
    void setDownloadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate);

    std::uint64_t bytesUploadedSoFar() const { return m_bytesUploadedSoFar; }
    std::uint64_t totalBytesToUpload() const { return m_totalBytesToUpload; }
    std::uint64_t bytesDownloadedSoFar() const { return m_bytesDownloadedSoFar; }
    std::uint64_t totalBytesToDownload() const { return m_totalBytesToDownload; }
    bool shouldCancelAllRequestsOnFailure() const { return m_shouldCancelAllRequestsOnFailure; }
    void setShouldCancelAllRequestsOnFailure(bool cancel) { m_shouldCancelAllRequestsOnFailure = cancel; }
    int requestsCount() const { return m_requestsCount; }
    bool showAccurateProgress() const { return m_showAccurateProgress; }
    void setShowAccurateProgress(bool accurate) { m_showAccurateProgress = accurate; }
    platform::Dictionary userInfo;

    // The requests' messages.
    bool respondsToSelector(std::string_view selector) const override;
    void performSelector(std::string_view selector, NetHTTPRequest& request, const NetSelectorArgument& argument) override;
    bool respondsTo(Message message) const override;
    void request_incrementUploadSizeBy(NetHTTPRequest&, std::int64_t amount) override;
    void request_incrementDownloadSizeBy(NetHTTPRequest&, std::int64_t amount) override;
    void request_didSendBytes(NetHTTPRequest&, std::int64_t amount) override;
    void request_didReceiveBytes(NetHTTPRequest&, std::int64_t amount) override;

private:
    std::shared_ptr<NetQueue> self() { return std::static_pointer_cast<NetQueue>(OperationQueue::shared_from_this()); }
    void requestEnded(NetHTTPRequest& request, bool failed);
    static void resetProgressDelegate(const std::shared_ptr<NetProgressDelegate>& delegate);
    static void updateProgressDelegate(const std::shared_ptr<NetProgressDelegate>& delegate, std::uint64_t done, std::uint64_t total);

    std::weak_ptr<NetQueueDelegate> m_delegate;
    std::weak_ptr<NetProgressDelegate> m_uploadProgressDelegate;
    std::weak_ptr<NetProgressDelegate> m_downloadProgressDelegate;
    std::atomic<std::uint64_t> m_bytesUploadedSoFar { 0 };
    std::atomic<std::uint64_t> m_totalBytesToUpload { 0 };
    std::atomic<std::uint64_t> m_bytesDownloadedSoFar { 0 };
    std::atomic<std::uint64_t> m_totalBytesToDownload { 0 };
    bool m_shouldCancelAllRequestsOnFailure { true };
    int m_requestsCount { 0 };
    bool m_showAccurateProgress { false };
};
