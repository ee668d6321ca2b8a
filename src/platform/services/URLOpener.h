#pragma once

// Opening an address in the system browser. Only http and https addresses are handed
// over; anything else (file:, javascript:, other applications' schemes) is refused, since
// the opener would otherwise run whatever handler the desktop has for it. The browser is
// started through an argument vector: the configured command (the setting
// "browser.command", "xdg-open" by default) followed by the address as one argument.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class URLOpener {
public:
    // Whether the address is one this opener hands to the browser.
    static bool canOpenURL(std::string_view url);
    // Hands the address over; false when it is refused or the browser cannot start.
    static bool openURL(std::string_view url);

    // Replaces the browser start (the desktop backend, tests); nothing restores the
    // default command. The handler sees only addresses canOpenURL accepts.
    static void setHandler(std::function<bool(const std::string&)> handler);
};

}
