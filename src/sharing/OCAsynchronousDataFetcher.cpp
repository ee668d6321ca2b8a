#include "sharing/OCAsynchronousDataFetcher.h"

#include "sharing/OCMutableURLRequest.h"
#include "sharing/SharingLimits.h"

using namespace platform;
using platform::net::URLConnection;
using platform::net::URLResponse;

std::shared_ptr<OCAsynchronousDataFetcher> OCAsynchronousDataFetcher::asynchronousFetcherWithRequest(
    std::shared_ptr<OCMutableURLRequest> request, Finished didFinish, Failed didFail)
{
    return std::make_shared<OCAsynchronousDataFetcher>(std::move(request), std::move(didFinish), std::move(didFail));
}

OCAsynchronousDataFetcher::OCAsynchronousDataFetcher(std::shared_ptr<OCMutableURLRequest> request, Finished didFinish, Failed didFail)
    : m_request(std::move(request)),
      m_didFinish(std::move(didFinish)),
      m_didFail(std::move(didFail))
{
}

void OCAsynchronousDataFetcher::start()
{
    m_request->prepare();
    m_responseData.clear();
    m_response.reset();
    auto request = m_request->urlRequest();
    request.setMaximumBodyLength(sharing::kMaxReplyBytes);
    m_connection = URLConnection::create(request, weak_from_this());
    if (!m_connection) {
        OCServiceTicket ticket { m_request, std::nullopt, false };
        auto failed = std::move(m_didFail);
        m_didFinish = nullptr;
        if (failed)
            failed(ticket, std::nullopt);
        return;
    }
    m_selfHold = shared_from_this();
}

void OCAsynchronousDataFetcher::didReceiveResponse(URLConnection&, const URLResponse& response)
{
    m_response = response;
    m_responseData.clear();
}

void OCAsynchronousDataFetcher::didReceiveData(URLConnection&, Data&& piece)
{
    platform::net::appendReceivedData(m_responseData, std::move(piece));
}

void OCAsynchronousDataFetcher::didFinishLoading(URLConnection&)
{
    auto keep = shared_from_this();
    OCServiceTicket ticket { m_request, m_response, m_response && m_response->statusCode() < 400 };
    auto finished = std::move(m_didFinish);
    Data data = std::move(m_responseData);
    end();
    if (finished)
        finished(ticket, data);
}

void OCAsynchronousDataFetcher::didFailWithError(URLConnection&, const Error& error)
{
    auto keep = shared_from_this();
    OCServiceTicket ticket { m_request, m_response, false };
    auto failed = std::move(m_didFail);
    end();
    if (failed)
        failed(ticket, error);
}

void OCAsynchronousDataFetcher::end()
{
    m_connection.reset();
    m_didFinish = nullptr;
    m_didFail = nullptr;
    m_selfHold.reset();
}
