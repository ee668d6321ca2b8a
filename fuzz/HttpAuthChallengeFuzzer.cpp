// HTTP authentication challenges from any server: the WWW-Authenticate and
// Proxy-Authenticate fields of a 401 or 407 answer, parsed and answered.

#include "FuzzInput.h"

#include "http/NetHTTPAuthentication.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    // The low bit of the first byte picks proxy or server; an empty input reads as 0, so server.
    bool proxy = input.byte() & 1;
    platform::net::HTTPHeaders headers;
    const char* field = proxy ? "Proxy-Authenticate" : "WWW-Authenticate";
    // Up to four NUL-separated parts become fields of one name; an input without NUL gives a
    // single field.
    for (int i = 0; i < 4 && !input.rest().empty(); ++i)
        headers.add(field, input.part());

    for (const auto& challenge : NetHTTPAuthentication::parseChallenges(headers, proxy)) {
        // Every challenge parsed must name its scheme.
        if (challenge.scheme.empty())
            std::abort();
    }
    // The status matches the field chosen, 407 for proxy and 401 otherwise.
    int status = proxy ? 407 : 401;
    auto authentication = NetHTTPAuthentication::fromResponse(status, headers);
    if (authentication) {
        if (authentication->isProxy() != proxy)
            std::abort();
        authentication->realm();
        // The update and validity calls only run; their results, and the code they fill in, are
        // not checked.
        authentication->updateFromResponse(status, headers);
        long code = 0;
        authentication->isValid(&code);
    }
    return 0;
}
