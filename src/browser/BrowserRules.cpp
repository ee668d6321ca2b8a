#include "browser/BrowserRules.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"

#include <libpsl.h>

using namespace platform;

namespace browser {

namespace {

constexpr const char* kFilterModeSetting = "browser.load_filter";
constexpr const char* kSearchHostSetting = "browser.search_host";
constexpr const char* kWebmailHostSetting = "browser.webmail_host";
constexpr const char* kStoreHostSetting = "browser.store_host";
constexpr const char* kFeedbackAddressSetting = "browser.feedback_address";

// The registrable part of a host ("google.co.uk" for "www.google.co.uk"), or the host
// itself when the public-suffix list knows nothing of it.
std::string registrableDomain(std::string_view host)
{
    static const psl_ctx_t* psl = psl_builtin() ? psl_builtin() : psl_latest(nullptr);
    std::string lower = text::toLowerASCII(host);
    if (!psl)
        return lower;
    const char* domain = psl_registrable_domain(psl, lower.c_str());
    return domain ? std::string(domain) : lower;
}

bool isBlankPage(const net::URL& url)
{
    return url.scheme() == "about" && url.resourceSpecifier() == "blank";
}

// A scheme word used either as the scheme itself or as the host of an http address
// ("lumorande://x", "http://lumorande:x").
bool hasCommandPrefix(std::string_view text, std::string_view word)
{
    std::string bare = std::string(word) + ":";
    std::string overHTTP = "http://" + bare;
    return text::hasPrefix(text, bare) || text::hasPrefix(text, overHTTP);
}

bool hostMatchesSetting(const net::URL& url, const char* key)
{
    std::string configured = text::toLowerASCII(Settings::string(key));
    return !configured.empty() && url.isHTTPFamily() && text::toLowerASCII(url.host()) == configured;
}

}

LoadFilterMode loadFilterMode()
{
    return Settings::string(kFilterModeSetting, "open") == "whitelist" ? LoadFilterMode::Whitelist : LoadFilterMode::Open;
}

std::string searchEngineHost()
{
    return Settings::string(kSearchHostSetting, "www.google.com");
}

std::string searchEngineName()
{
    std::string domain = registrableDomain(searchEngineHost());
    auto dot = domain.find('.');
    return dot == std::string::npos ? domain : domain.substr(0, dot);
}

std::string siteName(std::string_view host)
{
    std::string lower = text::toLowerASCII(host);
    if (lower.empty() || lower.find_first_not_of("0123456789.") == std::string::npos || lower.find(':') != std::string::npos
        || lower.front() == '[')
        return lower;
    std::string domain = registrableDomain(lower);
    auto dot = domain.find('.');
    return dot == std::string::npos ? domain : domain.substr(0, dot);
}

bool isSearchEngineHost(std::string_view host)
{
    // The engine's registrable domain under any public suffix (its country sites too),
    // and everything below it; never a name that merely contains the engine's name
    // ("google.example.com", "notgoogle.com").
    std::string domain = registrableDomain(host);
    auto dot = domain.find('.');
    return dot != std::string::npos && dot > 0 && domain.substr(0, dot) == searchEngineName();
}

// Whether the absolute path lies inside the folder, with no ".." on the way.
static bool isInsideFolder(std::string_view path, const std::string& folder)
{
    std::string prefix = folder + "/";
    if (!text::hasPrefix(path, prefix))
        return false;
    return Folders::guardedPath(folder, path.substr(prefix.size())).ok();
}

bool isWebmailPage(const net::URL& url)
{
    return hostMatchesSetting(url, kWebmailHostSetting);
}

bool isStoreLink(const net::URL& url)
{
    return hostMatchesSetting(url, kStoreHostSetting);
}

std::string feedbackAddress()
{
    return Settings::string(kFeedbackAddressSetting);
}

bool isEditionCommand(std::string_view text)
{
    return hasCommandPrefix(text, "tellora");
}

bool isSystemCommand(std::string_view text)
{
    return hasCommandPrefix(text, "lumorande");
}

bool isDOMReadyScheme(const net::URL& url)
{
    return url.scheme() == "x-twwebview";
}

bool admitsLoad(const net::URL& url)
{
    const std::string& text = url.absoluteString();
    if (isBlankPage(url) || isEditionCommand(text) || isSystemCommand(text))
        return true;
    if (isDOMReadyScheme(url))
        return url.host() == "dom-loaded";
    // The application's own pages, which it shows from its bundle.
    if (url.scheme() == "tellora-app")
        return url.host() == "bundle";
    if (url.isHTTPFamily() && isSearchEngineHost(url.host()))
        return true;
    if (url.scheme() == "newwindow") {
        // A link that opens its target in a pane: judged by the target, whose own load is
        // asked about again. A relative target is resolved against the page later.
        auto target = net::URL::parse(unescape(url.resourceSpecifier()).value_or(std::string()));
        return target ? target->scheme() != "newwindow" && admitsLoad(*target) : loadFilterMode() == LoadFilterMode::Open;
    }
    if (loadFilterMode() == LoadFilterMode::Whitelist)
        return false;
    if (url.isHTTPFamily() || url.scheme() == "mailto")
        return true;
    if (url.isFileURL()) {
        // The folder itself is the New Tab page's base address.
        std::string path = url.path();
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path == Folders::documents() || isInsideFolder(url.path(), Folders::documents());
    }
    return false;
}

bool isFeedLink(const net::URL& url)
{
    return text::hasSuffix(text::toLowerASCII(url.pathExtension()), "rss");
}

std::optional<net::URL> typedAddress(std::string_view typed)
{
    std::string address = text::hasPrefix(typed, "http://") || text::hasPrefix(typed, "https://") ? std::string(typed)
                                                                                                  : format("http://%@", std::string(typed));
    return net::URL::parse(address);
}

std::string searchPageAddress(std::string_view typed)
{
    // Every reserved character is escaped, so "&", "=" and "#" stay inside the one value.
    return "http://" + searchEngineHost() + "/m/search?q=" + escapeComponent(typed);
}

}
