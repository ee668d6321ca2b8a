/*
 * Reads two groups of process settings: the extra trusted authority file, and a proxy choice in
 * which a SOCKS proxy wins over the scheme's HTTP proxy.
 */
#include "platform/net/TLSSettings.h"
#include "platform/net/ProxySettings.h"

#include "platform/foundation/Settings.h"

namespace platform::net {

std::optional<std::string> TLSSettings::extraAuthorityFile()
{
    auto file = Settings::value(kExtraCAFileSetting);
    // A key that is set but empty counts as unset.
    if (!file || file->empty())
        return std::nullopt;
    return file;
}

ProxySettings ProxySettings::fromSettings(const std::string& scheme)
{
    std::string socksHost = Settings::string("proxy.socks.host");
    auto socksPort = Settings::integer("proxy.socks.port");
    // SOCKS needs both a non-empty host and a positive port; otherwise the scheme's own keys are
    // tried, e.g. "proxy.https.host", then no proxy.
    if (!socksHost.empty() && socksPort > 0)
        return socks5(socksHost, static_cast<int>(socksPort));
    std::string host = Settings::string("proxy." + scheme + ".host");
    auto port = Settings::integer("proxy." + scheme + ".port");
    if (!host.empty() && port > 0)
        return http(host, static_cast<int>(port));
    return none();
}

}
