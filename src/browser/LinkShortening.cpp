/*
 * Checks the shorten message that the page's script posts, builds the call back into the page, and
 * builds and reads the shortening service's HTTP exchange. A message is used only after its
 * prefix, size, JSON shape and link all pass. The request's host, scheme and key come from the
 * settings, and the link in the answer is taken only when it is an http or https address.
 */
#include "browser/LinkShortening.h"

#include "browser/PageTranslation.h"
#include "browser/WebViewAdditions.h"

#include "utilities/LJSONDataSerializer.h"
#include "utilities/LJSONDeserializer.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"

using namespace platform;

namespace browser {

namespace {

constexpr std::string_view kShortenMarker = "{\"shorten\":";
// Messages longer than this are refused before any parsing, whatever they hold.
constexpr std::size_t kMaxMessageBytes = 16 * 1024;
constexpr double kShortenTimeout = 20;

bool isWebAddress(const std::string& text)
{
    auto url = net::URL::parse(text);
    if (!url)
        return false;
    std::string scheme = text::toLowerASCII(url->scheme());
    return (scheme == "http" || scheme == "https") && !url->host().empty();
}

}

bool isShortenMessage(std::string_view message)
{
    return message.starts_with(kShortenMarker);
}

std::optional<ShortenRequest> parseShortenMessage(std::string_view message)
{
    if (!isShortenMessage(message) || message.size() > kMaxMessageBytes)
        return std::nullopt;
    const auto object = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(Data(message.begin(), message.end()));
    if (!object)
        return std::nullopt;
    const Value& link = (*object)["shorten"];
    const Value& text = (*object)["text"];
    // The text may be absent or null, which becomes an empty text; a text of any other type
    // refuses the whole message, as does a link that is not a string.
    if (!link.isString() || !isWebAddress(link.asString()) || (!text.isNull() && !text.isString()))
        return std::nullopt;
    return ShortenRequest { link.asString(), text.isString() ? text.asString() : std::string() };
}

std::string shortLinkCall(const std::string& link, const std::string& text)
{
    // Both arguments go in as script string literals, so what the page sent cannot close the call
    // early.
    return "getShortLink(" + scriptStringLiteral(link) + "," + scriptStringLiteral(text) + ")";
}

std::optional<net::URLRequest> shortenRequest(const std::string& link)
{
    std::string host = Settings::string("shorten.host");
    if (host.empty())
        return std::nullopt;
    // Any scheme setting other than exactly "http" gives https, so a typo such as "htp" still
    // means https.
    std::string scheme = Settings::string("shorten.scheme", "https") == "http" ? "http" : "https";
    auto url = net::URL::parse(scheme + "://" + host + "/v4/shorten");
    auto body = LJSONSerializer::serializer()->serializeObject_error(Value(Dictionary { { "long_url", Value(link) } }));
    if (!url || !body)
        return std::nullopt;
    net::URLRequest request(*url);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    // The Authorization header is sent only when a key is set; an empty key sends none.
    if (auto key = Settings::string("shorten.key"); !key.empty())
        request.setValueForHTTPHeaderField("Bearer " + key, "Authorization");
    request.setHTTPBody(Data(body->begin(), body->end()));
    request.setTimeoutInterval(kShortenTimeout);
    // The service's exchange carries no cookies, neither sent nor stored.
    request.setHTTPShouldHandleCookies(false);
    return request;
}

std::optional<std::string> shortLinkFromAnswer(const Data& answer)
{
    const auto object = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(answer);
    if (!object)
        return std::nullopt;
    const Value& link = (*object)["link"];
    if (!link.isString() || !isWebAddress(link.asString()))
        return std::nullopt;
    return link.asString();
}

}
