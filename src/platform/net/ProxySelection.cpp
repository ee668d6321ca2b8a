/*
 * Chooses the proxy for a URL and reads proxy addresses from text. forURL tries, in order, the
 * loopback check, the configured settings, the desktop's manual proxy with its ignore list, and
 * the environment variables with no_proxy. The first source that names a proxy wins. A proxy
 * address it cannot understand becomes an error built by proxyError.
 */
#include "platform/net/ProxySettings.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/net/DesktopProxySettings.h"

#include <cstdlib>

namespace platform::net {

namespace {

constexpr const char* kProxyErrorDomain = "NetHTTPRequestErrorDomain";
constexpr long kProxyInformationUnavailable = 6;

// Every proxy failure here shares this domain and code, with the detail placed inside the
// description.
Error proxyError(const std::string& detail)
{
    return Error(kProxyErrorDomain, kProxyInformationUnavailable,
        { { kLocalizedDescriptionKey, Value(format("Unable to obtain information on proxy servers needed for request (%@)", detail)) } });
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}

bool ProxySettings::isLoopbackHost(std::string_view host)
{
    std::string lower = text::toLowerASCII(host);
    // Brackets are stripped only around a non-empty inside, so "[::1]" becomes "::1".
    if (lower.size() > 2 && lower.front() == '[' && lower.back() == ']')
        lower = lower.substr(1, lower.size() - 2);
    if (lower == "localhost" || text::hasSuffix(lower, ".localhost") || lower == "::1")
        return true;
    // 127.x.y.z in dotted form.
    auto parts = text::components(lower, ".");
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& part : parts) {
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255)
            return false;
    }
    return true;
}

bool ProxySettings::hostIsExcluded(std::string_view host, std::string_view list)
{
    std::string lower = text::toLowerASCII(host);
    for (auto entry : text::components(list, ",")) {
        entry = text::toLowerASCII(text::trimWhitespace(entry));
        if (entry.empty())
            continue;
        if (entry == "*")
            return true;
        // "*.example.com" is treated like ".example.com", which matches by suffix or as the bare
        // "example.com". An entry without a leading dot matches itself or any subdomain, so
        // "example.com" covers "a.example.com" but not "badexample.com".
        if (entry.starts_with("*."))
            entry = entry.substr(1);
        if (entry.front() == '.') {
            if (text::hasSuffix(lower, entry) || lower == entry.substr(1))
                return true;
        } else if (lower == entry || text::hasSuffix(lower, "." + entry)) {
            return true;
        }
    }
    return false;
}

Result<ProxySettings> ProxySettings::fromProxyURL(std::string_view text)
{
    std::string value(text::trimWhitespace(text));
    Type type = Type::HTTP;
    // Text without a scheme is taken as HTTP, so "proxy:3128" becomes an HTTP proxy on port 3128;
    // socks5h is read as SOCKS5 as well.
    if (value.find("://") == std::string::npos)
        value = "http://" + value;
    auto url = URL::parse(value);
    if (!url)
        return proxyError("not a proxy address");
    if (url->scheme() == "socks5" || url->scheme() == "socks5h")
        type = Type::SOCKS5;
    else if (url->scheme() != "http")
        return proxyError(format("a %@ proxy is not supported", url->scheme()));
    // Without a port, SOCKS5 uses 1080 and HTTP uses 80.
    int port = url->port().value_or(type == Type::SOCKS5 ? 1080 : 80);
    if (url->host().empty() || port <= 0 || port > 65535)
        return proxyError("no proxy host or port");
    return ProxySettings { type, url->host(), port };
}

Result<ProxySettings> ProxySettings::forURL(const URL& url)
{
    if (isLoopbackHost(url.host()))
        return none();
    auto configured = fromSettings(url.scheme());
    if (configured.isSet())
        return configured;

    auto desktop = DesktopProxySettings::manualProxy(url.scheme());
    if (!desktop.ok())
        return desktop.releaseError();
    // A desktop manual proxy ends the search even when the host is on its ignore list; the
    // environment is then not read.
    if (desktop->has_value()) {
        if (hostIsExcluded(url.host(), (*desktop)->ignoredHosts))
            return none();
        return (*desktop)->proxy;
    }

    // The lower-case names only: "HTTP_PROXY" can be set by a web server's request headers.
    std::string variable = environment(url.scheme() == "https" ? "https_proxy" : "http_proxy");
    // Only https falls back to the upper-case name; every other scheme reads http_proxy alone.
    if (url.scheme() == "https" && variable.empty())
        variable = environment("HTTPS_PROXY");
    if (variable.empty())
        return none();
    std::string excluded = environment("no_proxy");
    if (excluded.empty())
        excluded = environment("NO_PROXY");
    if (hostIsExcluded(url.host(), excluded))
        return none();
    return fromProxyURL(variable);
}

}
