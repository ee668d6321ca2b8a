#pragma once

// OCDataFetcher: loads one OAuth request on the calling thread and waits for it, then
// reports once: finished with the ticket and the body when a response and the body came
// without error (the ticket succeeds for a status below 400), otherwise failed with the
// ticket and the error. For worker threads; the main thread uses the asynchronous fetcher.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "sharing/OCServiceTicket.h"

#include <functional>
#include <memory>
#include <optional>

class OCDataFetcher {
public:
    using Finished = std::function<void(OCServiceTicket&, const platform::Data&)>;
    using Failed = std::function<void(OCServiceTicket&, const std::optional<platform::Error>&)>;

    // Prepares (signs) the request, then loads it.
    static void fetchDataWithRequest_delegate_didFinishSelector_didFailSelector(
        const std::shared_ptr<OCMutableURLRequest>& request, const Finished& didFinish, const Failed& didFail);
};
