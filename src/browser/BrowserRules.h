#pragma once

// The rules the web panes apply to addresses: which requests the load filter admits, which
// texts are the application's own command URLs, what the URL bar makes of typed text and
// the search engine's page. Every rule looks at the parsed URL (scheme, host, path); only
// the command-URL prefixes are textual, because a command URL is a prefix form
// ("lumorande:..." or "http://lumorande:...") that need not parse as a URL at all.
//
// Hosts and addresses come from the settings file (browser.* keys).

#include "platform/net/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace browser {

// "open" (the default): blank pages, the application's command URLs, the DOM-ready
// callback, http and https pages, mail links and files inside the documents folder.
// "whitelist" (the restricted edition): only blank pages, the search engine's own site,
// the command URLs and the DOM-ready callback.
enum class LoadFilterMode { Whitelist, Open };
LoadFilterMode loadFilterMode();

// Whether the load filter lets a request for this URL go on to its bookkeeping. In the
// open mode, file URLs pass only for the documents folder and what is inside it (offline
// copies live there, and the New Tab page takes the folder as its base address).
bool admitsLoad(const platform::net::URL& url);

// The search engine: its host ("www.google.com"), the name its domains carry ("google"),
// and whether a host belongs to it (the engine's registrable domain or below it).
std::string searchEngineHost();
std::string searchEngineName();
bool isSearchEngineHost(std::string_view host);
// The name a host's site goes by ("example" for "news.example.co.uk"); a numeric address
// or a single label stands for itself. Read from the address the page committed to, so a
// busy page is never asked.
std::string siteName(std::string_view host);
// The search engine's webmail pages, the platform store's pages and the maker's feedback
// address; empty settings match nothing.
bool isWebmailPage(const platform::net::URL& url);
bool isStoreLink(const platform::net::URL& url);
std::string feedbackAddress();

// "tellora:" and "http://tellora:" (the edition's commands), "lumorande:" and
// "http://lumorande:" (the system's own pages' commands).
bool isEditionCommand(std::string_view text);
bool isSystemCommand(std::string_view text);
// "x-twwebview://dom-loaded" and any other host of that scheme.
bool isDOMReadyScheme(const platform::net::URL& url);

// A link whose path extension ends in "rss" is taken for a feed.
bool isFeedLink(const platform::net::URL& url);

// The URL-bar rule: text that starts with "http://" or "https://" is used as it stands,
// other text gets "http://" in front; nothing when the result is not a URL.
std::optional<platform::net::URL> typedAddress(std::string_view text);
// The search engine's mobile search page for a text, sent as one query value.
std::string searchPageAddress(std::string_view text);

}
