/*
 * Keeps cookies: parses Set-Cookie fields against the response URL, stores them by name, domain
 * and path identity, picks the ones a request URL carries, and writes persistent ones to a
 * tab-separated file. Changes to the stored list happen under m_mutex, and save() and
 * dropExpired() are called here with that lock held. Observers run after the lock is released,
 * from a copy of the observer list taken under a separate mutex. The clock every expiry check uses
 * can be replaced for tests.
 */
#include "platform/net/CookieJar.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <libpsl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace platform::net {

namespace {

// One clock override for every jar, guarded by its own mutex so a test can swap it while other
// threads read the time.
std::mutex clockMutex;
std::function<double()> wallClockOverride;

std::string trim(std::string_view text)
{
    // Only spaces and tabs are trimmed; other whitespace stays part of the name or value.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

bool hasControlCharacters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        // Tab is let through here; parseSetCookie rejects tabs in names and values on its own,
        // since a tab would split the saved line.
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

bool isIPAddress(const std::string& host)
{
    unsigned char buffer[16];
    // Parsing as IPv4 or IPv6 decides; the 16-byte buffer fits either.
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool domainMatches(const std::string& host, const std::string& domain)
{
    if (host == domain)
        return true;
    return !isIPAddress(host) && host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.starts_with(cookiePath))
        return false;
    // The cookie path must be a prefix ending at a path boundary: "/docs" matches "/docs/a" but
    // not "/docsx", and "/docs/" matches "/docs/a".
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

std::string defaultPath(const URL& url)
{
    std::string path = url.percentEncodedPath();
    if (path.empty() || path.front() != '/')
        return "/";
    auto slash = path.rfind('/');
    // The path up to its last slash: "/a/b/c" gives "/a/b", "/a" gives "/", and an empty or
    // relative path gives "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isPublicSuffix(const std::string& domain)
{
    // The list compiled into the library, or the system's copy when there is none.
    static const psl_ctx_t* psl = psl_builtin() ? psl_builtin() : psl_latest(nullptr);
    // Chosen once on first use; with no list available nothing counts as a public suffix.
    return psl && psl_is_public_suffix(psl, domain.c_str());
}

// The cookie date format of RFC 6265, section 5.1.1: tokens for the time, the day, the
// month and the year in any order.
std::optional<double> parseCookieDate(std::string_view text)
{
    static const char* months[] = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
    std::optional<int> hour, minute, second, day, month, year;
    std::string token;
    auto consume = [&] {
        if (token.empty())
            return;
        int h, m, s;
        char trailing;
        // Each token fills the first of time, day, month and year that it fits and that is still
        // empty. For "Sun, 06 Nov 1994 08:49:37 GMT": "Sun" fits nothing, "06" is the day, "Nov"
        // month 10, "1994" the year since the month is already set, and "08:49:37" the time.
        if (!hour && std::sscanf(token.c_str(), "%d:%d:%d%c", &h, &m, &s, &trailing) == 3) {
            hour = h, minute = m, second = s;
        } else if (!day && token.size() <= 2 && std::all_of(token.begin(), token.end(), ::isdigit)) {
            day = std::atoi(token.c_str());
        } else if (!month && token.size() >= 3) {
            std::string prefix = text::toLowerASCII(token.substr(0, 3));
            for (int i = 0; i < 12; ++i) {
                if (prefix == months[i])
                    month = i;
            }
            // Before a month is found, a digit token of three or four characters such as "1994"
            // reaches this branch and is taken as the year.
            if (!month && !year && std::all_of(token.begin(), token.end(), ::isdigit) && token.size() <= 4)
                year = std::atoi(token.c_str());
        } else if (!year && token.size() <= 4 && std::all_of(token.begin(), token.end(), ::isdigit)) {
            year = std::atoi(token.c_str());
        }
        token.clear();
    };
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ':')
            token.push_back(c);
        else
            consume();
    }
    consume();
    if (!hour || !day || !month || !year)
        return std::nullopt;
    int y = *year;
    // Two-digit years 70 to 99 become 1970 to 1999, and 0 to 69 become 2000 to 2069.
    if (y >= 70 && y <= 99)
        y += 1900;
    else if (y >= 0 && y <= 69)
        y += 2000;
    if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    std::tm parts {};
    parts.tm_year = y - 1900;
    parts.tm_mon = *month;
    parts.tm_mday = *day;
    parts.tm_hour = *hour;
    parts.tm_min = *minute;
    parts.tm_sec = *second;
    // timegm reads the fields as UTC, giving seconds since 1970.
    return static_cast<double>(::timegm(&parts));
}

std::string serialize(const std::vector<Cookie>& cookies)
{
    std::ostringstream out;
    // Seventeen significant digits let expiry and creation times read back as the same doubles.
    out.precision(17);
    for (const auto& cookie : cookies) {
        // Session cookies are never written, so every saved line has an expiry to read back.
        if (cookie.isSessionOnly())
            continue;
        out << cookie.name << '\t' << cookie.value << '\t' << cookie.domain << '\t' << cookie.path << '\t' << *cookie.expires << '\t'
            << (cookie.secure ? 1 : 0) << '\t' << (cookie.httpOnly ? 1 : 0) << '\t' << cookie.created << '\n';
    }
    return out.str();
}

std::vector<Cookie> deserialize(const std::string& text)
{
    std::vector<Cookie> cookies;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            auto tab = line.find('\t', start);
            // Empty fields are kept in place, so a cookie with an empty value still yields eight
            // fields.
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (fields.size() != 8 || fields[0].empty() || fields[2].empty())
            continue; // A damaged line loses only itself.
        Cookie cookie;
        cookie.name = fields[0];
        cookie.value = fields[1];
        cookie.domain = fields[2];
        cookie.path = fields[3].empty() ? "/" : fields[3];
        // Every loaded cookie gets an expiry; a field that does not parse reads as 0, which reload
        // then drops as expired.
        cookie.expires = std::strtod(fields[4].c_str(), nullptr);
        cookie.secure = fields[5] == "1";
        cookie.httpOnly = fields[6] == "1";
        cookie.created = std::strtod(fields[7].c_str(), nullptr);
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

}

double CookieJar::now()
{
    std::lock_guard lock(clockMutex);
    // A clock set with setWallClockForTesting replaces the system clock for every jar.
    if (wallClockOverride)
        return wallClockOverride();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void CookieJar::setWallClockForTesting(std::function<double()> clock)
{
    std::lock_guard lock(clockMutex);
    wallClockOverride = std::move(clock);
}

CookieJar& CookieJar::shared()
{
    // Made once on first call, stored under the configuration folder, and never deleted.
    static CookieJar* jar = [] {
        auto* made = new CookieJar(Folders::configuration() + "/cookies");
        return made;
    }();
    return *jar;
}

CookieJar::CookieJar(std::string storagePath) : m_storagePath(std::move(storagePath))
{
    // An empty storage path makes a jar held only in memory; a failed first load leaves it empty.
    if (!m_storagePath.empty())
        (void)reload();
}

Result<void> CookieJar::reload()
{
    if (m_storagePath.empty())
        return Ok {};
    std::lock_guard lock(m_mutex);
    // The list is cleared before reading, so a missing file or a read error leaves the jar empty;
    // cookies that expired while stored are dropped at once.
    m_cookies.clear();
    if (!FileManager::fileExists(m_storagePath))
        return Ok {};
    auto text = FileManager::readText(m_storagePath);
    if (!text.ok())
        return text.releaseError();
    m_cookies = deserialize(*text);
    dropExpired(now());
    return Ok {};
}

Result<void> CookieJar::save() const
{
    if (m_storagePath.empty())
        return Ok {};
    // The parent folder is made first with its result ignored; a failed write is logged and
    // returned.
    auto slash = m_storagePath.rfind('/');
    if (slash != std::string::npos && slash > 0)
        (void)FileManager::createDirectory(m_storagePath.substr(0, slash), Intermediates::Create);
    auto written = FileManager::writeText(m_storagePath, serialize(m_cookies));
    if (!written.ok())
        platform::log("Cookie jar: could not save the cookies: " + written.error().localizedDescription());
    return written;
}

std::optional<Cookie> CookieJar::parseSetCookie(std::string_view field, const URL& url, double now)
{
    // Only URLs that isHTTPFamily accepts and that have a host take cookies; the host is
    // lowercased for every comparison below.
    if (!url.isHTTPFamily() || url.host().empty())
        return std::nullopt;
    std::string host = text::toLowerASCII(url.host());
    // The name=value pair ends at the first ';'; a pair with no '=' gives no cookie, and name and
    // value are trimmed of spaces and tabs.
    auto semicolon = field.find(';');
    std::string_view pair = field.substr(0, semicolon);
    auto equals = pair.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    Cookie cookie;
    cookie.name = trim(pair.substr(0, equals));
    cookie.value = trim(pair.substr(equals + 1));
    if (cookie.name.empty() || hasControlCharacters(cookie.name) || hasControlCharacters(cookie.value)
        || cookie.name.find('\t') != std::string::npos || cookie.value.find('\t') != std::string::npos)
        return std::nullopt;
    // Quotes around the value are part of it and go back to the server as they came.

    std::optional<std::string> domainAttribute;
    std::optional<std::string> pathAttribute;
    std::optional<double> maxAge;
    std::optional<double> expires;
    // Each remaining ';'-separated attribute is read in turn with its name lowercased; a later
    // attribute of the same name overrides an earlier one, and unknown names are ignored.
    while (semicolon != std::string_view::npos) {
        field = field.substr(semicolon + 1);
        semicolon = field.find(';');
        std::string_view attribute = field.substr(0, semicolon);
        auto attributeEquals = attribute.find('=');
        std::string name = text::toLowerASCII(trim(attribute.substr(0, attributeEquals)));
        std::string value = attributeEquals == std::string_view::npos ? std::string() : trim(attribute.substr(attributeEquals + 1));
        if (name == "domain") {
            // One leading dot is allowed and means nothing; a domain that still starts
            // with one ("..example.org") names no host and the cookie is ignored.
            std::string domain = text::toLowerASCII(value);
            if (!domain.empty() && domain.front() == '.')
                domain.erase(0, 1);
            if (!domain.empty() && domain.front() == '.')
                return std::nullopt;
            if (!domain.empty())
                domainAttribute = domain;
        } else if (name == "path") {
            pathAttribute = value;
        } else if (name == "max-age") {
            char* end = nullptr;
            double seconds = std::strtod(value.c_str(), &end);
            // Max-Age counts only when the whole value parses and starts with a digit or '-', so
            // "60" counts and "+60" or "60s" do not.
            if (!value.empty() && end && *end == '\0' && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-'))
                maxAge = seconds;
        } else if (name == "expires") {
            // An Expires that does not parse clears any earlier Expires.
            expires = parseCookieDate(value);
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "httponly") {
            cookie.httpOnly = true;
        }
    }

    if (domainAttribute) {
        if (isPublicSuffix(*domainAttribute)) {
            // A public suffix may only name the request host itself, as a host cookie.
            if (*domainAttribute != host)
                return std::nullopt;
            cookie.domain = host;
        } else if (!domainMatches(host, *domainAttribute)) {
            return std::nullopt;
        } else {
            cookie.domain = "." + *domainAttribute;
        }
    } else {
        cookie.domain = host;
    }
    // A Path that does not start with '/' falls back to the request's default path: "/a/b" for a
    // request to "/a/b/c".
    cookie.path = pathAttribute && !pathAttribute->empty() && pathAttribute->front() == '/' ? *pathAttribute : defaultPath(url);
    // Max-Age wins over Expires whatever their order; a Max-Age of 0 or less sets expiry 0, which
    // setCookies treats as a deletion.
    if (maxAge)
        cookie.expires = *maxAge <= 0 ? 0.0 : now + *maxAge;
    else if (expires)
        cookie.expires = *expires;
    return cookie;
}

std::vector<Cookie> CookieJar::cookiesFromResponseHeaders(const HTTPHeaders& headers, const URL& url)
{
    std::vector<Cookie> cookies;
    // One time is read for all the fields, so Max-Age expiries of one response share the same
    // base; fields that fail to parse are left out.
    double at = now();
    for (const auto& field : headers.all("Set-Cookie")) {
        if (auto cookie = parseSetCookie(field, url, at))
            cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

std::string CookieJar::requestHeaderValue(const std::vector<Cookie>& cookies)
{
    std::string out;
    for (const auto& cookie : cookies) {
        if (!out.empty())
            out += "; ";
        // Cookies are joined in the given order, as "a=1; b=2".
        out += cookie.name + "=" + cookie.value;
    }
    return out;
}

void CookieJar::setCookies(const std::vector<Cookie>& cookies)
{
    Change change;
    {
        std::lock_guard lock(m_mutex);
        double at = now();
        bool persistentChange = false;
        for (Cookie cookie : cookies) {
            if (cookie.name.empty() || cookie.domain.empty())
                continue;
            // A cookie with the same name, domain and path replaces the stored one and keeps its
            // creation time, which orders cookies of equal path in cookiesForURL.
            auto existing = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie& c) { return c.sameIdentity(cookie); });
            const bool existed = existing != m_cookies.end();
            if (existed) {
                persistentChange |= !existing->isSessionOnly();
                cookie.created = existing->created;
                m_cookies.erase(existing);
            } else if (cookie.created == 0) {
                cookie.created = at;
            }
            // An expiry at or before now removes the old cookie without storing the new one, and
            // reports a deletion only when there was something to delete.
            if (cookie.expires && *cookie.expires <= at) {
                // An expiry in the past only deletes.
                if (existed)
                    change.deleted.push_back(cookie);
                continue;
            }
            // The file is written only when a persistent cookie was added, replaced or removed;
            // session-only changes stay in memory.
            persistentChange |= !cookie.isSessionOnly();
            change.stored.push_back(cookie);
            m_cookies.push_back(std::move(cookie));
        }
        if (persistentChange)
            (void)save();
    }
    // Observers are called after the lock is released, and only when something changed.
    if (!change.stored.empty() || !change.deleted.empty())
        notify(change);
}

std::vector<Cookie> CookieJar::storeResponseCookies(const HTTPHeaders& headers, const URL& url)
{
    auto cookies = cookiesFromResponseHeaders(headers, url);
    setCookies(cookies);
    return cookies;
}

void CookieJar::deleteCookie(const Cookie& cookie)
{
    {
        std::lock_guard lock(m_mutex);
        auto before = m_cookies.size();
        std::erase_if(m_cookies, [&](const Cookie& c) { return c.sameIdentity(cookie); });
        // When nothing matched, neither save nor notify happens.
        if (m_cookies.size() == before)
            return;
        (void)save();
    }
    Change change;
    change.deleted.push_back(cookie);
    notify(change);
}

void CookieJar::removeAll()
{
    {
        std::lock_guard lock(m_mutex);
        // Saves and notifies even when the jar was already empty.
        m_cookies.clear();
        (void)save();
    }
    Change change;
    change.removedAll = true;
    notify(change);
}

CookieJar::ObserverId CookieJar::addObserver(std::function<void(const Change&)> observer)
{
    std::lock_guard lock(m_observersMutex);
    // Ids are counted up, so a removed id is not handed out again.
    const ObserverId id = m_nextObserver++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void CookieJar::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_observersMutex);
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

void CookieJar::notify(const Change& change)
{
    // The observers are copied under their own mutex and called outside it, so an observer may add
    // or remove observers without affecting this round.
    std::vector<std::function<void(const Change&)>> observers;
    {
        std::lock_guard lock(m_observersMutex);
        for (const auto& [id, observer] : m_observers)
            observers.push_back(observer);
    }
    for (const auto& observer : observers)
        observer(change);
}

void CookieJar::dropExpired(double at)
{
    // The caller holds m_mutex; reload is the only caller here.
    std::erase_if(m_cookies, [&](const Cookie& c) { return c.expires && *c.expires <= at; });
}

std::vector<Cookie> CookieJar::cookies() const
{
    std::lock_guard lock(m_mutex);
    double at = now();
    std::vector<Cookie> out;
    for (const auto& cookie : m_cookies) {
        // Expired cookies are left out of the result but stay in the stored list.
        if (!cookie.expires || *cookie.expires > at)
            out.push_back(cookie);
    }
    return out;
}

std::vector<Cookie> CookieJar::cookiesForURL(const URL& url) const
{
    if (!url.isHTTPFamily() || url.host().empty())
        return {};
    std::string host = text::toLowerASCII(url.host());
    // An empty path counts as "/", and the Secure flag is met only by https.
    std::string path = url.percentEncodedPath().empty() ? "/" : url.percentEncodedPath();
    bool secure = url.scheme() == "https";
    std::vector<Cookie> out;
    for (const auto& cookie : cookies()) {
        // A host-only cookie needs the exact host; a domain cookie also matches subdomains of its
        // bare domain.
        bool domainOK = cookie.isHostOnly() ? host == cookie.domain : domainMatches(host, cookie.bareDomain());
        if (!domainOK || !pathMatches(path, cookie.path) || (cookie.secure && !secure))
            continue;
        out.push_back(cookie);
    }
    // Longer paths come first, then older cookies: one for "/a/b" goes ahead of one for "/";
    // cookies tying on both keep the stored order.
    std::stable_sort(out.begin(), out.end(), [](const Cookie& a, const Cookie& b) {
        if (a.path.size() != b.path.size())
            return a.path.size() > b.path.size();
        return a.created < b.created;
    });
    return out;
}

}
