/*
 * Runs requests as one job for one owner. addOperation tags each request with the queue and sizes
 * it for progress. Requests then report bytes through the request_ methods, which add to shared
 * totals and update the progress delegates. They report events through performSelector, which
 * forwards them under the owner's selectors or to requestEnded. requestEnded counts requests down,
 * tells the owner when the last one ends and, after a failure, may cancel the rest. The queue
 * starts suspended, so requests added before go() wait.
 */
#include "http/NetQueue.h"

#include "http/NetHTTPRequest.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

using namespace platform;

NetQueue::NetQueue()
{
    setMaxConcurrentOperationCount(4);
    // Suspended from the start, so nothing runs until go().
    OperationQueue::setSuspended(true);
}

NetQueue::~NetQueue()
{
    // Clears each pending request's link back to this queue before the queue is destroyed.
    for (const auto& operation : operations()) {
        if (auto request = std::dynamic_pointer_cast<NetHTTPRequest>(operation))
            request->setQueue(nullptr);
    }
}

std::shared_ptr<NetQueue> NetQueue::queue()
{
    return std::make_shared<NetQueue>();
}

std::shared_ptr<NetQueue> NetQueue::copy() const
{
    // The copy gets the same owner, selectors, progress delegates and options. It gets none of the
    // requests, counters or request count, and starts suspended like any new queue.
    auto made = queue();
    made->m_delegate = m_delegate;
    made->requestDidStartSelector = requestDidStartSelector;
    made->requestDidReceiveResponseHeadersSelector = requestDidReceiveResponseHeadersSelector;
    made->requestWillRedirectSelector = requestWillRedirectSelector;
    made->requestDidFinishSelector = requestDidFinishSelector;
    made->requestDidFailSelector = requestDidFailSelector;
    made->queueDidFinishSelector = queueDidFinishSelector;
    made->m_uploadProgressDelegate = m_uploadProgressDelegate;
    made->m_downloadProgressDelegate = m_downloadProgressDelegate;
    made->m_shouldCancelAllRequestsOnFailure = m_shouldCancelAllRequestsOnFailure;
    made->m_showAccurateProgress = m_showAccurateProgress;
    made->userInfo = userInfo;
    return made;
}

void NetQueue::go()
{
    setSuspended(false);
}

void NetQueue::resetProgressDelegate(const std::shared_ptr<NetProgressDelegate>& delegate)
{
    // Delegates that don't take SetProgress are left alone. The reset to zero is posted to the
    // main thread, not called directly.
    if (!delegate || !delegate->respondsTo(Message::SetProgress))
        return;
    RunLoop::performOnMain([delegate] { delegate->setProgress(0); });
}

void NetQueue::updateProgressDelegate(const std::shared_ptr<NetProgressDelegate>& delegate, std::uint64_t done, std::uint64_t total)
{
    // Fraction done: 50 of 200 bytes gives 0.25. With no total yet, it reports 1.0 rather than
    // dividing by zero.
    if (delegate && delegate->respondsTo(Message::SetProgress))
        delegate->setProgress(total > 0 ? static_cast<float>(double(done) / double(total)) : 1.0f);
}

void NetQueue::setUploadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate)
{
    m_uploadProgressDelegate = std::move(delegate);
    resetProgressDelegate(m_uploadProgressDelegate.lock());
}

void NetQueue::setDownloadProgressDelegate(std::weak_ptr<NetProgressDelegate> delegate)
{
    m_downloadProgressDelegate = std::move(delegate);
    resetProgressDelegate(m_downloadProgressDelegate.lock());
}

void NetQueue::addOperation(std::shared_ptr<Operation> operation)
{
    auto request = std::dynamic_pointer_cast<NetHTTPRequest>(operation);
    if (!request) {
        log("Attempted to add an object that was not an NetHTTPRequest to an NetQueue");
        return;
    }
    ++m_requestsCount;
    // Accurate progress needs real sizes. Building the post body gives postLength. A GET added
    // while the queue is still suspended gets a HEAD request, and the GET is made to depend on it.
    if (m_showAccurateProgress) {
        request->buildPostBody();
        if (request->requestMethod() == "GET" && isSuspended()) {
            auto head = request->HEADRequest();
            addHEADOperation(head);
            request->addDependency(head);
        }
        if (request->shouldResetDownloadProgress()) {
            resetProgressDelegate(downloadProgressDelegate());
            request->setShouldResetDownloadProgress(false);
        }
        m_totalBytesToUpload += request->postLength();
    } else {
        // Without accurate progress, each request weighs one unit each way, whatever its size.
        m_totalBytesToDownload += 1;
        m_totalBytesToUpload += 1;
    }
    if (request->shouldResetUploadProgress()) {
        resetProgressDelegate(uploadProgressDelegate());
        request->setShouldResetUploadProgress(false);
    }
    request->setShowAccurateProgress(m_showAccurateProgress);
    // From here on the request reports its events and bytes to this queue.
    request->setQueue(self());
    OperationQueue::addOperation(request);
}

void NetQueue::addHEADOperation(std::shared_ptr<Operation> operation)
{
    auto request = std::dynamic_pointer_cast<NetHTTPRequest>(operation);
    if (!request)
        return;
    request->setRequestMethod("HEAD");
    // The HEAD request gets queue priority 10 and accurate progress, and is tied to this queue
    // like any other request.
    request->setQueuePriority(10);
    request->setShowAccurateProgress(true);
    request->setQueue(self());
    OperationQueue::addOperation(request);
}

void NetQueue::cancelAllOperations()
{
    // All four counters restart before the cancel, so progress starts over for requests added
    // later. m_requestsCount is not touched here.
    m_bytesUploadedSoFar = 0;
    m_totalBytesToUpload = 0;
    m_bytesDownloadedSoFar = 0;
    m_totalBytesToDownload = 0;
    OperationQueue::cancelAllOperations();
}

void NetQueue::reset()
{
    // Cancels first, then drops the owner, delegates and selectors, and suspends again so new
    // requests wait for go().
    cancelAllOperations();
    m_delegate.reset();
    m_uploadProgressDelegate.reset();
    m_downloadProgressDelegate.reset();
    requestDidStartSelector.clear();
    requestDidReceiveResponseHeadersSelector.clear();
    requestDidFailSelector.clear();
    requestDidFinishSelector.clear();
    queueDidFinishSelector.clear();
    setSuspended(true);
}

bool NetQueue::respondsToSelector(std::string_view selector) const
{
    auto owner = m_delegate.lock();
    // Authentication messages are claimed only when the owner handles them. Redirects are claimed
    // only when a redirect selector is set and the owner answers it. The four lifecycle messages
    // are always taken because the queue counts them itself.
    if (selector == NetSelector::authenticationNeeded || selector == NetSelector::proxyAuthenticationNeeded)
        return owner && owner->respondsToSelector(selector);
    if (selector == NetSelector::willRedirectToURL)
        return owner && !requestWillRedirectSelector.empty() && owner->respondsToSelector(requestWillRedirectSelector);
    return selector == NetSelector::requestStarted || selector == NetSelector::didReceiveResponseHeaders
        || selector == NetSelector::requestFinished || selector == NetSelector::requestFailed;
}

void NetQueue::performSelector(std::string_view selector, NetHTTPRequest& request, const NetSelectorArgument& argument)
{
    auto owner = m_delegate.lock();
    auto forward = [&](const std::string& ownerSelector) {
        if (owner && !ownerSelector.empty())
            owner->performSelector(ownerSelector, request, argument);
    };
    // Start, headers and redirect go to the owner under its chosen selector; with no owner or an
    // empty selector, the event is dropped. Finish and failure go through requestEnded so the
    // count stays right.
    if (selector == NetSelector::requestStarted)
        forward(requestDidStartSelector);
    else if (selector == NetSelector::didReceiveResponseHeaders)
        forward(requestDidReceiveResponseHeadersSelector);
    else if (selector == NetSelector::willRedirectToURL)
        forward(requestWillRedirectSelector);
    else if (selector == NetSelector::requestFinished)
        requestEnded(request, false);
    else if (selector == NetSelector::requestFailed)
        requestEnded(request, true);
    else if ((selector == NetSelector::authenticationNeeded || selector == NetSelector::proxyAuthenticationNeeded) && owner
        && owner->respondsToSelector(selector))
        owner->performSelector(selector, request, argument);
}

void NetQueue::requestEnded(NetHTTPRequest& request, bool failed)
{
    // Held so the queue survives the owner's callbacks below, even if one drops the last other
    // reference to it.
    auto keep = self();
    --m_requestsCount;
    auto owner = m_delegate.lock();
    const std::string& selector = failed ? requestDidFailSelector : requestDidFinishSelector;
    if (owner && !selector.empty())
        owner->performSelector(selector, request, {});
    // Queue-finished fires when the count reaches zero, after the request's own message. Example:
    // three requests with cancel-on-failure on. The first fails, the count drops to 2, and the
    // other two are cancelled.
    if (m_requestsCount == 0 && owner && !queueDidFinishSelector.empty())
        owner->performQueueSelector(queueDidFinishSelector, *this);
    if (failed && m_shouldCancelAllRequestsOnFailure && m_requestsCount > 0)
        cancelAllOperations();
}

bool NetQueue::respondsTo(Message message) const
{
    // Takes every message except SetProgress, so requests report their byte counts to it but never
    // set a progress value on it.
    return message != Message::SetProgress;
}

void NetQueue::request_incrementUploadSizeBy(NetHTTPRequest&, std::int64_t amount)
{
    // The amount is cast to unsigned and added, so a negative amount wraps around and lowers the
    // total by its size.
    m_totalBytesToUpload += static_cast<std::uint64_t>(amount);
}

void NetQueue::request_incrementDownloadSizeBy(NetHTTPRequest&, std::int64_t amount)
{
    m_totalBytesToDownload += static_cast<std::uint64_t>(amount);
}

void NetQueue::request_didSendBytes(NetHTTPRequest&, std::int64_t amount)
{
    m_bytesUploadedSoFar += static_cast<std::uint64_t>(amount);
    // Each report recomputes the fraction from the sums over all requests, not from this request
    // alone.
    updateProgressDelegate(uploadProgressDelegate(), m_bytesUploadedSoFar, m_totalBytesToUpload);
}

void NetQueue::request_didReceiveBytes(NetHTTPRequest&, std::int64_t amount)
{
    m_bytesDownloadedSoFar += static_cast<std::uint64_t>(amount);
    updateProgressDelegate(downloadProgressDelegate(), m_bytesDownloadedSoFar, m_totalBytesToDownload);
}
