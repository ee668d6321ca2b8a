// Set-Cookie fields from any server, parsed for a request URL and stored in a jar kept in
// memory. A cookie the jar answers for a URL must match it, and the request field made of
// the answer must not break into a second field.

#include "FuzzInput.h"

#include "platform/net/CookieJar.h"

#include <cstdlib>

using namespace platform::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    std::string_view address = input.part();
    auto url = URL::parse(address);
    if (!url)
        url = URL::parse("https://www.home.example.org/a/b/page.html");

    HTTPHeaders headers;
    for (int i = 0; i < 4 && !input.rest().empty(); ++i) {
        std::string_view field = input.part();
        headers.add("Set-Cookie", field);
        CookieJar::parseSetCookie(field, *url, 1.7e9);
    }
    CookieJar jar("");
    jar.storeResponseCookies(headers, *url);
    auto answered = jar.cookiesForURL(*url);
    for (const auto& cookie : answered) {
        if (cookie.name.empty() && cookie.value.empty())
            std::abort();
        if (cookie.secure && url->scheme() != "https")
            std::abort();
    }
    std::string field = CookieJar::requestHeaderValue(answered);
    if (field.find_first_of("\r\n") != std::string::npos)
        std::abort();
    return 0;
}
