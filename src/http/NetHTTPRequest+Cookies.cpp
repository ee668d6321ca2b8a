// Cookies: one "Cookie" field from the shared cookie jar and the caller's own cookies,
// and the reply's cookies kept in the jar and in the session list, so that the cookies
// of this run can all be deleted at once.

#include "http/NetHTTPRequest.h"

#include "http/NetHTTPRequestInternal.h"
#include "platform/net/CookieJar.h"

using namespace platform;
using nethttp::classState;

// A copy is returned while the lock is held, so the caller can walk the list without holding the
// lock.
std::vector<net::Cookie> NetHTTPRequest::sessionCookies()
{
    std::lock_guard lock(classState().sessionCookiesLock);
    return classState().sessionCookies;
}

// Every cookie in the current session list is deleted from the shared jar before the list is
// replaced. A nullopt leaves the list empty. The new cookies are only listed here, not put into
// the jar.
void NetHTTPRequest::setSessionCookies(std::optional<std::vector<Cookie>> cookies)
{
    std::lock_guard lock(classState().sessionCookiesLock);
    for (const auto& cookie : classState().sessionCookies)
        net::CookieJar::shared().deleteCookie(cookie);
    classState().sessionCookies = cookies.value_or(std::vector<Cookie> {});
}

void NetHTTPRequest::addSessionCookie(const Cookie& cookie)
{
    std::lock_guard lock(classState().sessionCookiesLock);
    auto& list = classState().sessionCookies;
    // A cookie with the same domain, path and name as an earlier one takes its place. The old
    // entry is erased and the new one goes to the end.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->domain == cookie.domain && it->path == cookie.path && it->name == cookie.name) {
            list.erase(it);
            break;
        }
    }
    list.push_back(cookie);
}

void NetHTTPRequest::applyCookieHeader()
{
    // The jar's cookies for the URL are appended to this request's own list, so calling this twice
    // repeats them.
    if (m_useCookiePersistence && m_url) {
        auto stored = net::CookieJar::shared().cookiesForURL(*m_url);
        m_requestCookies.insert(m_requestCookies.end(), stored.begin(), stored.end());
    }
    auto mainRequest = m_mainRequest.lock();
    // A request whose main request is still alive (such as one made by HEADRequest) sends the main
    // request's cookies instead of its own. For example, cookies a=1 and b=2 give "a=1; b=2".
    const auto& cookies = mainRequest ? mainRequest->m_requestCookies : m_requestCookies;
    if (cookies.empty())
        return;
    std::string header;
    for (const auto& cookie : cookies) {
        if (!header.empty())
            header += "; ";
        header += cookie.name + "=" + cookie.value;
    }
    addRequestHeader_value("Cookie", header);
}

void NetHTTPRequest::keepResponseCookies()
{
    if (!m_responseHeaders || !m_url)
        return;
    // The parsed reply cookies stay on the request even without persistence. Only with persistence
    // do they reach the jar and the session list.
    m_responseCookies = net::CookieJar::cookiesFromResponseHeaders(*m_responseHeaders, *m_url);
    if (!m_useCookiePersistence)
        return;
    net::CookieJar::shared().setCookies(m_responseCookies);
    for (const auto& cookie : m_responseCookies)
        addSessionCookie(cookie);
}
