/*
 * Turns the settings at the start of a message into a synthesiser voice. parseVoiceHeader splits
 * off the language, voice and speed settings and the text. chooseVoice maps the language through
 * kLanguages, adds the variant of a matching kVoices row and converts the speed into words per
 * minute.
 */
#include "speechservice/VoiceMap.h"

#include <array>
#include <charconv>

namespace speechservice {

namespace {

struct LanguageRow {
    std::string_view language;
    std::string_view synthesiser;
};

// Names as the synthesiser knows them ("en" is British English). It has no Australian
// English, Canadian French or Galician voice; the nearest language speaks for them.
constexpr std::array kLanguages {
    LanguageRow { "EnglishUs", "en-us" },
    LanguageRow { "EnglishGb", "en" },
    LanguageRow { "EnglishAu", "en" },
    LanguageRow { "French", "fr" },
    LanguageRow { "FrenchCa", "fr" },
    LanguageRow { "German", "de" },
    LanguageRow { "Chinese", "cmn" },
    LanguageRow { "SpanishEs", "es" },
    LanguageRow { "SpanishAm", "es-419" },
    LanguageRow { "SpanishCl", "es-419" },
    LanguageRow { "SpanishMx", "es-419" },
    LanguageRow { "Italian", "it" },
    LanguageRow { "Dutch", "nl" },
    LanguageRow { "Greek", "el" },
    LanguageRow { "PortugueseBr", "pt-br" },
    LanguageRow { "Portuguese", "pt" },
    LanguageRow { "Russian", "ru" },
    LanguageRow { "Swedish", "sv" },
    LanguageRow { "Finnish", "fi" },
    LanguageRow { "Danish", "da" },
    LanguageRow { "Norwegian", "nb" },
    LanguageRow { "Catalan", "ca" },
    LanguageRow { "Valencian", "ca" },
    LanguageRow { "Galician", "es" },
    LanguageRow { "Turkish", "tr" },
    LanguageRow { "Romanian", "ro" },
    LanguageRow { "Arabic", "ar" },
    LanguageRow { "Polish", "pl" },
    LanguageRow { "Esperanto", "eo" },
};

// Two voices of one language and gender get different variants, so they sound apart.
// The voices of the halo's language commands carry women's names and speak as women.
constexpr std::array kVoices {
    NamedVoice { "EnglishUs", "Susan", "f3" },
    NamedVoice { "EnglishUs", "Allison", "f2" },
    NamedVoice { "EnglishUs", "Dave", "m3" },
    NamedVoice { "EnglishUs", "Steven", "m1" },
    NamedVoice { "EnglishGb", "Kate", "f4" },
    NamedVoice { "EnglishGb", "Simon", "m2" },
    NamedVoice { "EnglishAu", "Grace", "f5" },
    NamedVoice { "EnglishAu", "Alan", "m4" },
    NamedVoice { "French", "Juliette", "f3" },
    NamedVoice { "French", "Bernard", "m3" },
    NamedVoice { "FrenchCa", "Charlotte", "f2" },
    NamedVoice { "FrenchCa", "Olivier", "m2" },
    NamedVoice { "German", "Katrin", "f3" },
    NamedVoice { "German", "Stefan", "m3" },
    NamedVoice { "Chinese", "Lisheng", "f3" },
    NamedVoice { "SpanishEs", "Leonor", "f3" },
    NamedVoice { "SpanishAm", "Ximena", "f3" },
    NamedVoice { "SpanishCl", "Francisca", "f2" },
    NamedVoice { "SpanishMx", "Esperanza", "f4" },
    NamedVoice { "Italian", "Federica", "f3" },
    NamedVoice { "Dutch", "Saskia", "f3" },
    NamedVoice { "Greek", "Afroditi", "f3" },
    NamedVoice { "PortugueseBr", "Fernanda", "f3" },
    NamedVoice { "Portuguese", "Amalia", "f3" },
    NamedVoice { "Russian", "Olga", "f3" },
    NamedVoice { "Swedish", "Annika", "f3" },
    NamedVoice { "Finnish", "Milla", "f3" },
    NamedVoice { "Danish", "Frida", "f3" },
    NamedVoice { "Norwegian", "Vilde", "f3" },
    NamedVoice { "Catalan", "Montserrat", "f3" },
    NamedVoice { "Valencian", "Empar", "f2" },
    NamedVoice { "Galician", "Carmela", "f4" },
    NamedVoice { "Turkish", "Selin", "f3" },
    NamedVoice { "Romanian", "Ioana", "f3" },
    NamedVoice { "Arabic", "Laila", "f3" },
    NamedVoice { "Polish", "Zosia", "f3" },
    NamedVoice { "Esperanto", "Leonor", "f3" },
};

// kNormalRate is what a missing or unreadable speed gets.
constexpr int kNormalRate = 175;
constexpr int kSlowestRate = 80;
constexpr int kFastestRate = 450;

// The speed values run from 5 (very slow) over 40 (normal) to 85 (very fast).
int rateForSpeed(std::string_view speed)
{
    int value = 0;
    auto [end, error] = std::from_chars(speed.data(), speed.data() + speed.size(), value);
    // Anything but a whole decimal number from 0 to 100, such as "", "abc", "40x" or "-3", gets
    // the normal rate.
    if (speed.empty() || error != std::errc() || end != speed.data() + speed.size() || value < 0 || value > 100)
        return kNormalRate;
    // The value maps linearly onto words per minute with integer division: 40 gives 100 + 600 / 8
    // = 175, the normal rate; 5 gives 109 and 85 gives 259.
    int rate = 100 + value * 15 / 8;
    return rate < kSlowestRate ? kSlowestRate : rate > kFastestRate ? kFastestRate : rate;
}

bool readSetting(std::string_view& rest, std::string_view key, std::string& out, bool& seen)
{
    // Each key is taken at most once, and only at the very start of rest; a key seen a second time
    // ends the settings and stays in the text.
    if (seen || !rest.starts_with(key))
        return false;
    rest.remove_prefix(key.size());
    // The value runs to the next space or the end, so a value cannot hold a space; "\speed=" with
    // nothing after it gives an empty value.
    std::size_t end = rest.find(' ');
    out = std::string(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    seen = true;
    return true;
}

}

VoiceHeader parseVoiceHeader(std::string_view message)
{
    VoiceHeader header;
    std::string_view rest = message;
    bool language = false, voice = false, speed = false;
    for (;;) {
        // Leading spaces are skipped before each key. When no key matches, rest goes back to where
        // the round began and the settings end. Example: "\language=French \voice=Juliette
        // Bonjour" gives language "French", voice "Juliette" and text "Bonjour".
        std::string_view before = rest;
        while (rest.starts_with(' '))
            rest.remove_prefix(1);
        // Matching is exact and case-sensitive, so "\Language=" is not a setting and stays in the
        // text.
        if (!readSetting(rest, "\\language=", header.language, language) && !readSetting(rest, "\\voice=", header.voice, voice)
            && !readSetting(rest, "\\speed=", header.speed, speed)) {
            rest = before;
            break;
        }
    }
    while (rest.starts_with(' '))
        rest.remove_prefix(1);
    header.text = rest;
    return header;
}

std::string_view synthesiserLanguage(std::string_view language)
{
    for (const auto& row : kLanguages) {
        if (row.language == language)
            return row.synthesiser;
    }
    // An unknown or missing language is spoken as American English.
    return "en-us";
}

VoiceChoice chooseVoice(std::string_view language, std::string_view voice, std::string_view speed)
{
    std::string name(synthesiserLanguage(language));
    for (const auto& row : kVoices) {
        // A voice matches only together with its language: "Stefan" with "German" gives "de+m3",
        // but with "French" it gives just "fr", with no variant.
        if (row.language == language && row.voice == voice) {
            name += '+';
            name += row.variant;
            break;
        }
    }
    return { name, rateForSpeed(speed) };
}

std::span<const NamedVoice> namedVoices()
{
    // The span views the static table, so it stays valid for the whole run.
    return kVoices;
}

}
