/*
 * Decides whether two URLs share an origin and, when they don't, strips credential headers from a
 * redirected request; everything else in the headers passes through untouched.
 */
#include "platform/net/RedirectCredentials.h"

#include "platform/foundation/Text.h"

namespace platform::net {

namespace {

std::optional<int> effectivePort(const URL& url)
{
    if (url.port())
        return url.port();
    if (url.scheme() == "http")
        return 80;
    if (url.scheme() == "https")
        return 443;
    return std::nullopt;
}

}

bool sameOrigin(const URL& a, const URL& b)
{
    return a.scheme() == b.scheme() && text::toLowerASCII(a.host()) == text::toLowerASCII(b.host()) && effectivePort(a) == effectivePort(b);
}

void dropCredentialsForRedirect(HTTPHeaders& headers, const URL& from, const URL& to)
{
    if (sameOrigin(from, to))
        return;
    for (const char* name : { "Authorization", "Cookie", "Proxy-Authorization" })
        headers.remove(name);
}

}
