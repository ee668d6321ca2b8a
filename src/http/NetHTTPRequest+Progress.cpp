// Progress: sizes (how many bytes to expect) and amounts (how many moved since the last
// report) for the queue and the two progress delegates, and the fraction done for those
// that show it. Every report runs on the main thread and reads its receiver there, so a
// receiver cleared in the meantime hears nothing.

#include "http/NetHTTPRequest.h"

#include "http/NetHTTPRequestInternal.h"

using namespace platform;
using nethttp::classState;
using Message = NetProgressDelegate::Message;

void NetHTTPRequest::sendProgressMessage(ProgressTarget target, Message message, std::int64_t amount, bool toQueue)
{
    // The receiver is looked up on the main thread when the task runs. The queue is used when
    // toQueue is set, otherwise the upload or download delegate for target.
    performOnMainThread([self = self(), target, message, amount, toQueue] {
        std::shared_ptr<NetProgressDelegate> receiver;
        if (toQueue)
            receiver = self->queue();
        else
            receiver = target == ProgressTarget::Upload ? self->uploadProgressDelegate() : self->downloadProgressDelegate();
        if (!receiver || !receiver->respondsTo(message))
            return;
        switch (message) {
        case Message::IncrementUploadSize:
            receiver->request_incrementUploadSizeBy(*self, amount);
            break;
        case Message::IncrementDownloadSize:
            receiver->request_incrementDownloadSizeBy(*self, amount);
            break;
        case Message::DidSendBytes:
            receiver->request_didSendBytes(*self, amount);
            break;
        case Message::DidReceiveBytes:
            receiver->request_didReceiveBytes(*self, amount);
            break;
        // The fraction goes through reportProgressFraction, never through this switch.
        case Message::SetProgress:
            break;
        }
    });
}

void NetHTTPRequest::reportProgressFraction(ProgressTarget target, double progress, double total)
{
    // An empty body is done.
    float fraction = total > 0 ? static_cast<float>(progress / total) : 1.0f;
    // The lock covers only the scheduling of the main-thread task, not the delegate call.
    std::lock_guard lock(classState().progressLock);
    performOnMainThread([self = self(), target, fraction] {
        auto receiver = target == ProgressTarget::Upload ? self->uploadProgressDelegate() : self->downloadProgressDelegate();
        if (receiver && receiver->respondsTo(Message::SetProgress))
            receiver->setProgress(fraction);
    });
}

void NetHTTPRequest::incrementUploadSizeBy(std::int64_t amount)
{
    // Each change is posted as a separate main-thread task: first to the queue, then to the
    // delegate, then to the block. The tasks run in that order only if the main thread runs them
    // in posting order.
    sendProgressMessage(ProgressTarget::Upload, Message::IncrementUploadSize, amount, true);
    sendProgressMessage(ProgressTarget::Upload, Message::IncrementUploadSize, amount, false);
    performOnMainThread([self = self(), amount] {
        if (self->m_uploadSizeIncrementedBlock)
            self->m_uploadSizeIncrementedBlock(amount);
    });
}

void NetHTTPRequest::incrementDownloadSizeBy(std::int64_t amount)
{
    sendProgressMessage(ProgressTarget::Download, Message::IncrementDownloadSize, amount, true);
    sendProgressMessage(ProgressTarget::Download, Message::IncrementDownloadSize, amount, false);
    performOnMainThread([self = self(), amount] {
        if (self->m_downloadSizeIncrementedBlock)
            self->m_downloadSizeIncrementedBlock(amount);
    });
}

void NetHTTPRequest::updateProgressIndicators()
{
    // A request with a live main request, such as a HEAD request, reports nothing of its own.
    if (!m_mainRequest.expired())
        return;
    // Without accurate progress, a report is made only once the request is complete, and only
    // once, because the update methods set m_updatedProgress.
    if (!m_showAccurateProgress && (!m_complete || m_updatedProgress))
        return;
    updateUploadProgress();
    updateDownloadProgress();
}

void NetHTTPRequest::updateUploadProgress()
{
    if (m_cancelled || m_totalBytesSent == 0)
        return;
    // For example, with a post length of 100000 and a first count of 32768, the upload size drops
    // by 32768. Later fractions become (sent − 32768) / (100000 − 32768).
    if (m_uploadBufferSize == 0 && m_totalBytesSent != m_postLength) {
        // The first count is the platform's send buffer, filled at once.
        m_uploadBufferSize = m_totalBytesSent;
        incrementUploadSizeBy(-static_cast<std::int64_t>(m_uploadBufferSize));
    }
    std::int64_t amount;
    if (m_showAccurateProgress) {
        // In accurate mode nothing is reported while m_lastBytesSent is 0, unless the whole body
        // has been sent.
        if (m_totalBytesSent != m_postLength && m_lastBytesSent == 0)
            return;
        amount = static_cast<std::int64_t>(m_totalBytesSent) - static_cast<std::int64_t>(m_lastBytesSent);
    } else {
        // Without accurate progress, one report counts as a single unit.
        amount = 1;
        m_updatedProgress = true;
    }
    if (amount == 0)
        return;
    sendProgressMessage(ProgressTarget::Upload, Message::DidSendBytes, amount, true);
    sendProgressMessage(ProgressTarget::Upload, Message::DidSendBytes, amount, false);
    reportProgressFraction(
        ProgressTarget::Upload, double(m_totalBytesSent - m_uploadBufferSize), double(m_postLength - m_uploadBufferSize));
    std::uint64_t total = m_postLength;
    performOnMainThread([self = self(), amount, total] {
        if (self->m_bytesSentBlock)
            self->m_bytesSentBlock(amount, total);
    });
}

void NetHTTPRequest::updateDownloadProgress()
{
    if (!m_responseHeaders || m_needsRedirect)
        return;
    // A body of unknown length reports nothing until the transfer is complete.
    if (m_contentLength == 0 && !m_complete)
        return;
    // Bytes from a partial download that is being resumed count as already received. For example,
    // 400 partial plus 100 read, with a content length of 600, gives 500 of 1000, or 0.5.
    std::uint64_t soFar = m_totalBytesRead + m_partialDownloadSize;
    std::int64_t amount;
    if (m_showAccurateProgress && m_contentLength > 0) {
        amount = static_cast<std::int64_t>(soFar) - static_cast<std::int64_t>(m_lastBytesRead);
        if (amount == 0)
            return;
    } else {
        amount = 1;
        m_updatedProgress = true;
    }
    sendProgressMessage(ProgressTarget::Download, Message::DidReceiveBytes, amount, true);
    sendProgressMessage(ProgressTarget::Download, Message::DidReceiveBytes, amount, false);
    std::uint64_t total = m_contentLength + m_partialDownloadSize;
    reportProgressFraction(ProgressTarget::Download, double(soFar), double(total));
    performOnMainThread([self = self(), amount, total] {
        if (self->m_bytesReceivedBlock)
            self->m_bytesReceivedBlock(amount, total);
    });
    // The new mark means the next report sends only the difference from this one.
    m_lastBytesRead = soFar;
}

void NetHTTPRequest::removeUploadProgressSoFar()
{
    // The negative of everything sent takes the earlier progress back out of the receivers'
    // running totals. The fraction is reset to 0 of the post length.
    std::int64_t amount = -static_cast<std::int64_t>(m_totalBytesSent);
    sendProgressMessage(ProgressTarget::Upload, Message::DidSendBytes, amount, true);
    sendProgressMessage(ProgressTarget::Upload, Message::DidSendBytes, amount, false);
    reportProgressFraction(ProgressTarget::Upload, 0, double(m_postLength));
    std::uint64_t total = m_postLength;
    performOnMainThread([self = self(), amount, total] {
        if (self->m_bytesSentBlock)
            self->m_bytesSentBlock(amount, total);
    });
}

std::shared_ptr<NetHTTPRequest> NetHTTPRequest::HEADRequest()
{
    auto request = requestWithURL(url());
    // Headers, cookies, credentials, proxy, timeout, certificate and connection settings are
    // copied while this request's m_cancelledLock is held.
    std::lock_guard lock(m_cancelledLock);
    request->m_requestHeaders = m_requestHeaders;
    request->m_requestCookies = m_requestCookies;
    request->m_useCookiePersistence = m_useCookiePersistence;
    request->m_useKeychainPersistence = m_useKeychainPersistence;
    request->m_useSessionPersistence = m_useSessionPersistence;
    request->m_allowCompressedResponse = m_allowCompressedResponse;
    request->m_username = m_username;
    request->m_password = m_password;
    request->m_domain = m_domain;
    request->m_proxyUsername = m_proxyUsername;
    request->m_proxyPassword = m_proxyPassword;
    request->m_proxyDomain = m_proxyDomain;
    request->m_proxyHost = m_proxyHost;
    request->m_proxyPort = m_proxyPort;
    request->m_proxyType = m_proxyType;
    request->m_shouldPresentAuthenticationDialog = m_shouldPresentAuthenticationDialog;
    request->m_shouldPresentProxyAuthenticationDialog = m_shouldPresentProxyAuthenticationDialog;
    request->m_timeOutSeconds = m_timeOutSeconds;
    request->m_useHTTPVersionOne = m_useHTTPVersionOne;
    request->m_validatesSecureCertificate = m_validatesSecureCertificate;
    request->m_clientCertificateIdentity = m_clientCertificateIdentity;
    request->m_PACurl = m_PACurl;
    request->m_shouldPresentCredentialsBeforeChallenge = m_shouldPresentCredentialsBeforeChallenge;
    request->m_numberOfTimesToRetryOnTimeout = m_numberOfTimesToRetryOnTimeout;
    request->m_shouldUseRFC2616RedirectBehaviour = m_shouldUseRFC2616RedirectBehaviour;
    request->m_shouldAttemptPersistentConnection = m_shouldAttemptPersistentConnection;
    request->m_persistentConnectionTimeoutSeconds = m_persistentConnectionTimeoutSeconds;
    // With this request as its main request, the HEAD request's progress is not reported, and its
    // Cookie header is built from this request's cookies.
    request->m_mainRequest = self();
    request->m_requestMethod = "HEAD";
    return request;
}
