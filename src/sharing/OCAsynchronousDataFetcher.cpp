/*
 * Runs one signed request through BodyDownload and turns its answer into a single callback. start
 * holds the fetcher alive through m_selfHold while the download runs. report moves both callbacks
 * out and calls end, which drops the download, the callbacks and that hold, before calling the
 * chosen callback.
 */
#include "sharing/OCAsynchronousDataFetcher.h"

#include "sharing/OCMutableURLRequest.h"
#include "sharing/SharingLimits.h"

using namespace platform;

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
    m_download
        = BodyDownload::fetch(m_request->urlRequest(), sharing::kMaxReplyBytes, [weak = weak_from_this()](BodyDownload::Answer& answer) {
              if (auto self = weak.lock())
                  self->report(answer);
          });
    // No download could start: the failure callback gets an unsuccessful ticket with no response
    // and no error, and the finish callback is dropped so nothing reports again.
    if (!m_download) {
        OCServiceTicket ticket { m_request, std::nullopt, false };
        auto failed = std::move(m_didFail);
        m_didFinish = nullptr;
        if (failed)
            failed(ticket, std::nullopt);
        return;
    }
    m_selfHold = shared_from_this();
}

void OCAsynchronousDataFetcher::report(BodyDownload::Answer& answer)
{
    // Keeps the fetcher alive after end() releases the self hold, until this method returns.
    auto keep = shared_from_this();
    const bool succeeded = !answer.error && answer.response && answer.response->statusCode() < 400;
    OCServiceTicket ticket { m_request, answer.response, succeeded };
    auto finished = std::move(m_didFinish);
    auto failed = std::move(m_didFail);
    end();
    // Without an error the finish callback runs, also for a status of 400 or above or a missing
    // response, with an unsuccessful ticket.
    if (answer.error) {
        if (failed)
            failed(ticket, answer.error);
    } else if (finished) {
        finished(ticket, answer.body);
    }
}

void OCAsynchronousDataFetcher::end()
{
    m_download.reset();
    m_didFinish = nullptr;
    m_didFail = nullptr;
    m_selfHold.reset();
}
