#pragma once

// What a redirect may carry to its next place. The fields that prove who the person is
// (a login, a cookie, a login at a proxy) were written for the origin the request was
// made to; a redirect to another origin sends the request on without them, as browsers
// do. Every client that follows redirects itself asks here.

#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

namespace platform::net {

// Scheme, host (without regard to case) and port, a missing port taken as the scheme's
// default one.
bool sameOrigin(const URL& a, const URL& b);

// Removes Authorization, Cookie and Proxy-Authorization when `to` is of another origin
// than `from`; leaves the fields as they are otherwise.
void dropCredentialsForRedirect(HTTPHeaders& headers, const URL& from, const URL& to);

}
