#pragma once

// VoiceMap: which synthesiser voice speaks a request. A request names a language value
// ("EnglishUs"), a voice name ("Susan") and a speed value ("40") in the header in front
// of its text; each voice the application offers has a voice of its language and gender
// here, and each speed a rate in words per minute. Anything unknown falls back to the
// language's own voice, or to American English, at the normal rate.

#include <span>
#include <string>
#include <string_view>

namespace speechservice {

struct VoiceChoice {
    // The synthesiser's voice name: language, then "+" and a variant of the gender
    // ("en-us+f3").
    std::string voiceName;
    int wordsPerMinute;
};

// The parts of a request's text: the header's values (empty when missing) and the text
// after the header.
struct VoiceHeader {
    std::string language;
    std::string voice;
    std::string speed;
    std::string_view text;
};
// Reads "\language=..  \voice=.. \speed=.. " in front of the text, each setting at most
// once; stops at the first word that is not such a setting.
VoiceHeader parseVoiceHeader(std::string_view message);

VoiceChoice chooseVoice(std::string_view language, std::string_view voice, std::string_view speed);

// The synthesiser language of a language value; American English for an unknown one.
std::string_view synthesiserLanguage(std::string_view language);

struct NamedVoice {
    std::string_view language;
    std::string_view voice;
    // "m1".."m7" for male voices, "f1".."f5" for female ones.
    std::string_view variant;
};
// Every voice the application names, with its variant.
std::span<const NamedVoice> namedVoices();

}
