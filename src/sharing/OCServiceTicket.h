#pragma once

// OCServiceTicket: what an OAuth fetch reports besides the received bytes: the request,
// the response when one came, and whether it succeeded (a status below 400).

#include "platform/net/URLResponse.h"

#include <memory>
#include <optional>

class OCMutableURLRequest;

struct OCServiceTicket {
    std::shared_ptr<OCMutableURLRequest> request;
    std::optional<platform::net::URLResponse> response;
    bool didSucceed { false };
};
