/*
 * Opens web addresses. canOpenURL accepts only http or https with "//", a non-empty authority that
 * does not begin with '@' or ':', and no spaces or control characters. openURL calls an installed
 * handler when there is one; otherwise it launches the "browser.command" setting (xdg-open by
 * default) with the address appended as the last argument. The handler is swapped and read under a
 * mutex but called outside it.
 */
#include "platform/services/URLOpener.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/services/ProcessLauncher.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform {

namespace {

std::mutex& handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const std::string&)>& handler()
{
    static std::function<bool(const std::string&)> current;
    return current;
}

}

bool URLOpener::canOpenURL(std::string_view url)
{
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https")
        return false;
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return false;
    std::string_view authority = rest.substr(
        2, rest.find_first_of("/?#", 2) == std::string_view::npos ? std::string_view::npos : rest.find_first_of("/?#", 2) - 2);
    if (authority.empty() || authority.front() == '@' || authority.front() == ':')
        return false;
    // Spaces and control characters have no place in an address handed to a browser.
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

bool URLOpener::openURL(std::string_view url)
{
    if (!canOpenURL(url))
        return false;
    std::function<bool(const std::string&)> custom;
    {
        std::lock_guard lock(handlerMutex());
        // The handler is copied and called outside the lock, so a handler that calls setHandler
        // does not deadlock.
        custom = handler();
    }
    if (custom)
        return custom(std::string(url));
    auto arguments = splitCommand(Settings::string("browser.command", "xdg-open"));
    if (arguments.empty())
        return false;
    // The address is its own argument and never passes through splitCommand, so its quotes and
    // spaces are not reinterpreted.
    arguments.emplace_back(url);
    auto launched = launchProcess(arguments);
    if (!launched.ok()) {
        log("Cannot open the browser: " + launched.error().localizedDescription());
        return false;
    }
    // True means the process started, not that the browser opened the page.
    return true;
}

void URLOpener::setHandler(std::function<bool(const std::string&)> newHandler)
{
    std::lock_guard lock(handlerMutex());
    handler() = std::move(newHandler);
}

}
