#pragma once

// OCAsynchronousDataFetcher: loads one OAuth request on the run loop of the thread that
// starts it and reports once: finished with the ticket and the body (the ticket succeeds
// for a status below 400; the body comes also when it does not), or failed with the
// ticket and the connection's error. A request that cannot be loaded at all fails at once
// with no error. The fetcher keeps itself, and so its callbacks and what they hold, alive
// until it has reported.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "sharing/OCServiceTicket.h"
#include "utilities/BodyDownload.h"

#include <functional>
#include <memory>
#include <optional>

class OCAsynchronousDataFetcher : public std::enable_shared_from_this<OCAsynchronousDataFetcher> {
public:
    using Finished = std::function<void(OCServiceTicket&, const platform::Data&)>;
    using Failed = std::function<void(OCServiceTicket&, const std::optional<platform::Error>&)>;

    static std::shared_ptr<OCAsynchronousDataFetcher> asynchronousFetcherWithRequest(
        std::shared_ptr<OCMutableURLRequest> request, Finished didFinish, Failed didFail);

    OCAsynchronousDataFetcher(std::shared_ptr<OCMutableURLRequest> request, Finished didFinish, Failed didFail);

    // Prepares (signs) the request and starts loading it.
    void start();

    const std::shared_ptr<OCMutableURLRequest>& request() const { return m_request; }

private:
    void report(BodyDownload::Answer& answer);
    void end();

    std::shared_ptr<OCMutableURLRequest> m_request;
    Finished m_didFinish;
    Failed m_didFail;
    std::shared_ptr<BodyDownload> m_download;
    std::shared_ptr<OCAsynchronousDataFetcher> m_selfHold;
};
