#pragma once

// ProxySettings: the proxy one connection goes through, always set explicitly (the
// environment's proxy variables are never consulted). An HTTP proxy gets plain http
// requests in absolute form and https through CONNECT; a SOCKS5 proxy gets a CONNECT
// for the host name.

#include <string>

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
};

}
