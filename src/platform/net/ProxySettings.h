#pragma once

// ProxySettings: the proxy one connection goes through, always set explicitly on the
// connection (curl never reads the environment itself). An HTTP proxy gets plain http
// requests in absolute form and https through CONNECT; a SOCKS5 proxy gets a CONNECT for
// the host name.
//
// Which proxy a URL takes when its caller names none (forURL): none for a loopback host,
// so our own local services are always reached directly; else the settings ("proxy.*"),
// then the desktop's manual proxies, then the environment's http_proxy / https_proxy
// with no_proxy.

#include "platform/foundation/Result.h"
#include "platform/net/URL.h"

#include <string>
#include <string_view>

namespace platform::net {

struct ProxySettings {
    enum class Type { None, HTTP, SOCKS5 };

    Type type { Type::None };
    std::string host;
    int port { 0 };

    bool isSet() const { return type != Type::None && !host.empty() && port > 0; }

    static ProxySettings none() { return {}; }
    static ProxySettings http(std::string host, int port) { return { Type::HTTP, std::move(host), port }; }
    static ProxySettings socks5(std::string host, int port) { return { Type::SOCKS5, std::move(host), port }; }
    // The device's proxy for a scheme from the settings "proxy.<scheme>.host" and
    // "proxy.<scheme>.port" ("proxy.socks.*" for SOCKS5, consulted first); none when
    // unset.
    static ProxySettings fromSettings(const std::string& scheme);

    // The proxy for `url` from every source above, in order. An error when a source names
    // a proxy that cannot be understood (the request cannot honour the person's setting).
    static Result<ProxySettings> forURL(const URL& url);
    // "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
    static bool isLoopbackHost(std::string_view host);
    // Whether a no_proxy-style list ("a.example,.b.example,10.0.0.1,*") names the host.
    static bool hostIsExcluded(std::string_view host, std::string_view list);
    // "http://host:port/", "host:port" or "socks5://host:port" as a proxy; an error for
    // anything else.
    static Result<ProxySettings> fromProxyURL(std::string_view text);
};

}
