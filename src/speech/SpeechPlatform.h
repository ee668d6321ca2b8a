#pragma once

// SpeechPlatform: where the remote speech platform lives and how its messages look.
// Every exchange is a short text "_<operation>_<payload>_<trailer>_" posted to the
// platform's message page. The hosts, the page name, the client code and the trailer
// token come from the settings ("speech.*"); nothing about the platform is built in. A
// host setting of "local" names the application's own service (LocalSpeechService),
// reached on loopback at the port it answered with.

#include "platform/net/URL.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace SpeechPlatform {

// Operation codes of the message page.
inline constexpr const char* kGetConnectionId = "9627500482794";
inline constexpr const char* kSetLanguage = "3523538974664";
inline constexpr const char* kTextToSpeechFormat0 = "7972882937251";
inline constexpr const char* kTextToSpeechFormat1 = "7292358627517";
inline constexpr const char* kFastDialogResult = "2681105102274";
inline constexpr const char* kRecognitionResult = "7152346476278";

// The language setting every session asks for.
inline constexpr const char* kSessionLanguage = "es-es-midp";

// Replies are short texts; a longer body is refused rather than kept in memory.
inline constexpr std::size_t kMaxReplyBytes = 64 * 1024;
// A downloaded reply sound may be larger, but not without bound.
inline constexpr std::size_t kMaxSoundBytes = 16 * 1024 * 1024;

// A host setting ("speech.host", "speech.dialog_host", "speech.recognition_host") that
// says "local": the application's own service answers there.
bool isLocal(std::string_view hostKey);

// Whether a dialog bot answers: the dialog host setting names a platform elsewhere. The
// application's own service holds none, and an empty setting names nothing.
bool hasDialogBot();

// The message body for one operation: "_", code, "_", payload, "_", trailer, "_".
// Nothing in the payload is escaped.
std::string message(std::string_view operationCode, std::string_view payload);

// The client code sent with the connection-id request.
std::string clientCode();

// The message page, or nothing when the settings do not name a usable address.
std::optional<platform::net::URL> messagePageURL();
// A servlet path on the dialog or the recognition server.
std::optional<platform::net::URL> dialogServerURL(std::string_view pathAndQuery);
std::optional<platform::net::URL> recognitionServerURL(std::string_view pathAndQuery);

// A sound URL named by a reply is used only when it is http or https and on the
// platform's own host (or the sound host the settings name). Returns the URL made from
// the reply text, percent-escaped as the platform did, when it passes.
std::optional<platform::net::URL> acceptedSoundURL(std::string_view replyText);

}
