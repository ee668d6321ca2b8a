// Replies of the speech platform: the sound address that a synthesis or dialog reply names
// after "|||". An address is used only when it is a web address on the platform's own
// hosts.

#include "FuzzInput.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "speech/SpeechPlatform.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool configured = [] {
        platform::Settings::set("speech.host", "speech.example.org:8080");
        platform::Settings::set("speech.sound_host", "sounds.example.org");
        return true;
    }();
    (void)configured;

    std::string reply(reinterpret_cast<const char*>(data), size);

    auto separator = reply.find("|||");
    std::string_view sound = separator == std::string::npos ? std::string_view(reply) : std::string_view(reply).substr(separator + 3);
    if (auto url = SpeechPlatform::acceptedSoundURL(sound)) {
        std::string host = platform::text::toLowerASCII(url->host());
        if (!url->isHTTPFamily() || (host != "speech.example.org" && host != "sounds.example.org"))
            std::abort();
    }
    return 0;
}
