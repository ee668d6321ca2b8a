#pragma once

// DesktopProxySettings: the proxy auto-configuration URL the desktop names (the GNOME
// proxy settings, "org.gnome.system.proxy", when that schema is installed and its mode
// is "auto"). Nothing when the desktop names none or the setting "proxy.useDesktop" is
// off.

#include <optional>
#include <string>

namespace platform::net {

class DesktopProxySettings {
public:
    static std::optional<std::string> autoConfigURL();
};

}
