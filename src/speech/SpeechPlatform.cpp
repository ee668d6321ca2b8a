/*
 * Builds the speech platform's message bodies and server URLs from the speech.* settings, and vets
 * sound URLs named in replies. serverURL is the common path for the three server addresses. A host
 * setting of local swaps in the local service's loopback address and plain HTTP; any other host
 * uses the configured scheme.
 */
#include "speech/SpeechPlatform.h"

#include "speech/LocalSpeechService.h"

#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"

namespace SpeechPlatform {

using platform::Settings;
using platform::net::URL;

std::string message(std::string_view operationCode, std::string_view payload)
{
    // For code A, payload B and trailer T the body is _A_B_T_.
    std::string body;
    body.reserve(operationCode.size() + payload.size() + 32);
    body += '_';
    body += operationCode;
    body += '_';
    body += payload;
    body += '_';
    body += Settings::string("speech.trailer_token");
    body += '_';
    return body;
}

std::string clientCode()
{
    return Settings::string("speech.client_code");
}

bool isLocal(std::string_view hostKey)
{
    return Settings::string(hostKey) == LocalSpeechService::kHostSettingValue;
}

bool hasDialogBot()
{
    return !Settings::string("speech.dialog_host").empty() && !isLocal("speech.dialog_host");
}

// The host[:port] a host setting names; the local service's address while it runs.
static std::string resolvedHost(std::string_view hostKey)
{
    // This is empty while the local service has no address, which makes serverURL return nothing.
    if (isLocal(hostKey))
        return LocalSpeechService::shared().hostAndPort().value_or(std::string());
    return Settings::string(hostKey);
}

static std::optional<URL> serverURL(const std::string& hostKey, std::string_view pathAndQuery)
{
    // The local service speaks plain HTTP on loopback.
    std::string scheme = isLocal(hostKey) ? "http" : platform::text::toLowerASCII(Settings::string("speech.scheme", "http"));
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    std::string host = resolvedHost(hostKey);
    // Only host[:port] is accepted: a host containing / ? # @ or a space could alter the URL's
    // path, query or user part, so it gives no URL.
    if (host.empty() || host.find_first_of("/?#@ ") != std::string::npos)
        return std::nullopt;
    std::string text = scheme + "://" + host;
    if (pathAndQuery.empty() || pathAndQuery.front() != '/')
        text += '/';
    text += pathAndQuery;
    auto url = URL::parse(text);
    if (!url || url->host().empty())
        return std::nullopt;
    return url;
}

std::optional<URL> messagePageURL()
{
    return serverURL("speech.host", Settings::string("speech.message_page"));
}

std::optional<URL> dialogServerURL(std::string_view pathAndQuery)
{
    return serverURL("speech.dialog_host", pathAndQuery);
}

std::optional<URL> recognitionServerURL(std::string_view pathAndQuery)
{
    return serverURL("speech.recognition_host", pathAndQuery);
}

static std::string hostPart(const std::string& hostAndPort)
{
    // Parsing with a placeholder scheme and path splits the host from any port, and the result is
    // lowercased, so h:8080 and H both compare as h.
    auto url = URL::parse("http://" + hostAndPort + "/");
    return url ? platform::text::toLowerASCII(url->host()) : std::string();
}

std::optional<URL> acceptedSoundURL(std::string_view replyText)
{
    auto url = URL::parse(platform::escapeLegacy(replyText));
    if (!url)
        return std::nullopt;
    std::string scheme = platform::text::toLowerASCII(url->scheme());
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    std::string host = platform::text::toLowerASCII(url->host());
    if (host.empty())
        return std::nullopt;
    // The reply's host is compared, all lowercased, with the message host (the local service's
    // address when that host is local) and with the optional sound host.
    std::string allowed = hostPart(resolvedHost("speech.host"));
    std::string soundHost = Settings::string("speech.sound_host");
    if (host == allowed || (!soundHost.empty() && host == hostPart(soundHost)))
        return url;
    return std::nullopt;
}

}
