#pragma once

// Link shortening for the micro-blog share. The link-shortening script in the page hands
// the link over as a message ({"shorten": link, "text": text}); the application asks the
// shortening service (a Bitly-style API: POST /v4/shorten with the long URL and a bearer
// key, host and key from the settings) and reads the short link from the answer.

#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"

#include <optional>
#include <string>
#include <string_view>

namespace browser {

struct ShortenRequest {
    std::string link;
    std::string text;
};
bool isShortenMessage(std::string_view message);
// Nothing unless the link is a web address.
std::optional<ShortenRequest> parseShortenMessage(std::string_view message);

// The script that asks the page's shortening script for the link.
std::string shortLinkCall(const std::string& link, const std::string& text);

// Nothing when no shortening service is configured ("shorten.host").
std::optional<platform::net::URLRequest> shortenRequest(const std::string& link);
// The short link of an answer, when it is a web address.
std::optional<std::string> shortLinkFromAnswer(const platform::Data& answer);

}
