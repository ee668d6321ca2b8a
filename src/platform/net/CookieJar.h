#pragma once

// CookieJar: the process's one cookie store, shared by URL connections, the HTTP client
// and the web panes. It parses Set-Cookie fields with the usual rules (a Domain
// attribute must cover the request host and may not be a public suffix, checked with
// the public-suffix list; a missing or relative Path takes the request's directory;
// Max-Age wins over Expires; an expiry in the past deletes), answers the cookies for a
// URL (domain, path and secure matched, longest path first), and keeps the cookies that
// outlive the session in a file under the configuration folder, written atomically after
// every change. It may be used from any thread. Observers hear of every change (the
// desktop backend keeps the web engine's cookies the same as the jar's through them).

#include "platform/foundation/Result.h"
#include "platform/net/Cookie.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::net {

class CookieJar {
public:
    // The shared jar, persisted as "cookies" in the configuration folder.
    static CookieJar& shared();

    // A jar persisted at `storagePath` (empty: in memory only).
    explicit CookieJar(std::string storagePath);

    // The platform's cookie parser: the cookies the response's Set-Cookie fields set for
    // `url`, refused ones left out. Nothing is stored.
    static std::vector<Cookie> cookiesFromResponseHeaders(const HTTPHeaders& headers, const URL& url);
    static std::optional<Cookie> parseSetCookie(std::string_view field, const URL& url, double now);
    // "name=value; name2=value2" for a Cookie request field; empty for no cookies.
    static std::string requestHeaderValue(const std::vector<Cookie>& cookies);

    // Stores the cookies (replacing those of the same identity; an expired one deletes).
    void setCookies(const std::vector<Cookie>& cookies);
    void setCookie(const Cookie& cookie) { setCookies({ cookie }); }
    // Parses and stores the response's cookies for `url`; answers what was stored.
    std::vector<Cookie> storeResponseCookies(const HTTPHeaders& headers, const URL& url);
    void deleteCookie(const Cookie& cookie);
    void removeAll();

    std::vector<Cookie> cookies() const;
    std::vector<Cookie> cookiesForURL(const URL& url) const;

    // What one change did: cookies stored (new or replaced), cookies deleted (by name,
    // domain and path), or everything removed.
    struct Change {
        std::vector<Cookie> stored;
        std::vector<Cookie> deleted;
        bool removedAll { false };
    };
    using ObserverId = std::uint64_t;
    // Observers are called after the change, outside the jar's lock, on the changing thread.
    ObserverId addObserver(std::function<void(const Change&)> observer);
    void removeObserver(ObserverId id);

    // Reads the storage file again (for tests of persistence across runs).
    Result<void> reload();

    // Seconds since 1970 now; tests may replace the wall clock.
    static double now();
    static void setWallClockForTesting(std::function<double()> clock);

private:
    void dropExpired(double now);
    Result<void> save() const;
    void notify(const Change& change);

    std::string m_storagePath;
    mutable std::mutex m_mutex;
    std::vector<Cookie> m_cookies;
    std::mutex m_observersMutex;
    ObserverId m_nextObserver { 1 };
    std::vector<std::pair<ObserverId, std::function<void(const Change&)>>> m_observers;
};

}
