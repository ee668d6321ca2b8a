/*
 * Implements SHRRequest. start() clears the last results and builds a platform request that
 * ignores caches and times out after kTimeout. It adds the header fields, and a body and method
 * only when there are params. It then hands the request to BodyDownload, capped at
 * sharing::kMaxReplyBytes. The download's callback stores the response, headers, body and error
 * and calls finish(), which releases the self-hold, works out success and runs the finished
 * callback.
 */
#include "sharing/SHRRequest.h"

#include "sharing/SharingLimits.h"

#include "utilities/BodyDownload.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/NetErrors.h"

using namespace platform;
using platform::net::URLRequest;

std::shared_ptr<SHRRequest> SHRRequest::initWithURL_params_delegate_isFinishedSelector_method_autostart(
    net::URL url, std::optional<std::string> params, Finished finished, std::string method, Autostart autostart)
{
    auto request = std::make_shared<SHRRequest>(std::move(url), std::move(params), std::move(finished), std::move(method));
    // With Autostart::No the caller must call start() itself before anything is reported.
    if (autostart == Autostart::Yes)
        request->start();
    return request;
}

SHRRequest::SHRRequest(net::URL url, std::optional<std::string> params, Finished finished, std::string method)
    : m_url(std::move(url)),
      m_params(std::move(params)),
      m_method(std::move(method)),
      m_finished(std::move(finished))
{
}

void SHRRequest::start()
{
    // Cleared so that a restarted request never reports the values of an earlier run.
    m_data.clear();
    m_result.reset();
    m_error.reset();
    m_response.reset();
    m_success = false;
    URLRequest request(m_url, net::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, kTimeout);
    if (m_headerFields) {
        for (auto& [name, value] : m_headerFields->fields())
            request.setValueForHTTPHeaderField(value, name);
    }
    if (m_params) {
        request.setHTTPMethod(m_method);
        request.setHTTPBody(Data(m_params->begin(), m_params->end()));
    }
    // Set before the fetch so the request outlives a caller that drops it; the callbacks hold only
    // weak references.
    m_selfHold = shared_from_this();
    m_download = BodyDownload::fetch(request, sharing::kMaxReplyBytes, [weak = weak_from_this()](BodyDownload::Answer& answer) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_response = std::move(answer.response);
        if (self->m_response)
            self->m_headers = self->m_response->allHeaderFields();
        self->m_data = std::move(answer.body);
        self->m_error = std::move(answer.error);
        self->finish();
    });
    // When no download could be started, an unsupported-URL error is posted to the main run loop,
    // so the caller sees the failure through the same callback.
    if (!m_download) {
        // Reported from the run loop like any other ending, never inside the caller.
        RunLoop::main()->post([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->m_error = net::urlError(net::URLErrorUnsupportedURL, self->m_url.absoluteString());
                self->finish();
            }
        });
    }
}

void SHRRequest::finish()
{
    // `keep` holds the request until this function returns, even if the callback drops the last
    // outside reference.
    auto keep = std::move(m_selfHold);
    m_download.reset();
    // A transfer that broke off after its status line is no success: its body is cut.
    m_success = !m_error && m_response && (m_response->statusCode() == 200 || m_response->statusCode() == 201);
    // Moved out and cleared so the callback runs at most once; a later start() then reports to no
    // callback.
    auto finished = std::move(m_finished);
    m_finished = nullptr;
    if (finished)
        finished(*this);
}

const std::string& SHRRequest::getResult()
{
    // Built once from the body and cached until the next start() resets it.
    if (!m_result)
        m_result = std::string(m_data.begin(), m_data.end());
    return *m_result;
}
