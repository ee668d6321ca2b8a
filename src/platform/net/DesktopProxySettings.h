#pragma once

// DesktopProxySettings: the proxies the desktop names (the GNOME proxy settings,
// "org.gnome.system.proxy", when that schema is installed): the auto-configuration URL in
// mode "auto", the proxy for a scheme in mode "manual". Nothing when the desktop names
// none or the setting "proxy.useDesktop" is off.

#include "platform/foundation/Result.h"
#include "platform/net/ProxySettings.h"

#include <optional>
#include <string>

namespace platform::net {

struct DesktopManualProxy {
    ProxySettings proxy;
    std::string ignoredHosts; // a no_proxy-style list
};

class DesktopProxySettings {
public:
    static std::optional<std::string> autoConfigURL();
    // The manual proxy for "http" or "https" (the SOCKS one when the scheme has none).
    // An error when the desktop names a host without a usable port.
    static Result<std::optional<DesktopManualProxy>> manualProxy(const std::string& scheme);
};

}
