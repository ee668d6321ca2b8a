/*
 * Holds the fixed tables behind the read-aloud settings and answers look-ups into them. Each
 * language's sites are defined once and shared by every row of that language. The voice rows and
 * read-language commands each carry a language, a voice and a translation code, and the speeds
 * pair a value with a label and a halo key. The views and pointers that the look-ups hand out
 * point into these static arrays and string literals, so they stay valid for the life of the
 * program.
 */
#include "speech/VoiceTable.h"

#include <array>

namespace VoiceTable {

namespace {

// Each Sites is a dictionary, an encyclopedia and a search site for one language; the Galician and
// Spanish entries name the same search site.
constexpr Sites kEnglish { "http://www.thefreedictionary.com", "http://en.wikipedia.org", "http://www.google.com" };
constexpr Sites kFrench { "http://fr.thefreedictionary.com", "http://fr.wikipedia.org", "http://www.google.fr" };
constexpr Sites kGerman { "http://de.thefreedictionary.com", "http://de.wikipedia.org", "http://www.google.de" };
constexpr Sites kChinese { "http://www.zdic.net", "http://zh.wikipedia.org", "http://www.google.com.hk" };
constexpr Sites kSpanish { "http://es.thefreedictionary.com", "http://es.wikipedia.org", "http://www.google.es" };
constexpr Sites kItalian { "http://it.thefreedictionary.com", "http://it.wikipedia.org", "http://www.google.it" };
constexpr Sites kDutch { "http://nl.thefreedictionary.com", "http://nl.wikipedia.org", "http://www.google.nl" };
constexpr Sites kGreek { "http://el.wiktionary.org", "http://el.wikipedia.org", "http://www.google.gr" };
constexpr Sites kPortuguese { "http://pt.thefreedictionary.com", "http://pt.wikipedia.org", "http://www.google.pt" };
constexpr Sites kRussian { "http://ru.thefreedictionary.com", "http://ru.wikipedia.org", "http://www.google.ru" };
constexpr Sites kSwedish { "http://sv.wiktionary.org", "http://sv.wikipedia.org", "http://www.google.se" };
constexpr Sites kFinnish { "http://fi.wiktionary.org", "http://fi.wikipedia.org", "http://www.google.fi" };
constexpr Sites kDanish { "http://da.wiktionary.org", "http://da.wikipedia.org", "http://www.google.dk" };
constexpr Sites kNorwegian { "http://no.wiktionary.org", "http://no.wikipedia.org", "http://www.google.no" };
constexpr Sites kCatalan { "http://ca.wiktionary.org", "http://ca.wikipedia.org", "http://www.google.cat" };
constexpr Sites kGalician { "http://gl.wiktionary.org", "http://gl.wikipedia.org", "http://www.google.es" };
constexpr Sites kTurkish { "http://tr.thefreedictionary.com", "http://tr.wikipedia.org", "http://www.google.com.tr" };
constexpr Sites kRomanian { "http://ro.wiktionary.org", "http://ro.wikipedia.org", "http://www.google.ro" };
constexpr Sites kArabic { "http://ar.thefreedictionary.com", "http://ar.wikipedia.org", "http://www.google.com.eg" };
constexpr Sites kPolish { "http://pl.thefreedictionary.com", "http://pl.wikipedia.org", "http://www.google.pl" };

// The fourteen voice rows, which voices() hands out in this order. Each row's text is the region
// and voice name joined by a dash, and the rows of one language share that language's Sites value.
constexpr std::array kVoices {
    VoiceRow { "American English-Susan", "EnglishUs", "Susan", "Female", "en", kEnglish },
    VoiceRow { "American English-Dave", "EnglishUs", "Dave", "Male", "en", kEnglish },
    VoiceRow { "American English-Steven", "EnglishUs", "Steven", "Male", "en", kEnglish },
    VoiceRow { "American English-Allison", "EnglishUs", "Allison", "Female", "en", kEnglish },
    VoiceRow { "British English-Simon", "EnglishGb", "Simon", "Male", "en", kEnglish },
    VoiceRow { "British English-Kate", "EnglishGb", "Kate", "Female", "en", kEnglish },
    VoiceRow { "Australian English-Alan", "EnglishAu", "Alan", "Male", "en", kEnglish },
    VoiceRow { "Australian English-Grace", "EnglishAu", "Grace", "Female", "en", kEnglish },
    VoiceRow { "French-Bernard", "French", "Bernard", "Male", "fr", kFrench },
    VoiceRow { "French-Juliette", "French", "Juliette", "Female", "fr", kFrench },
    VoiceRow { "Canadian French-Olivier", "FrenchCa", "Olivier", "Male", "fr", kFrench },
    VoiceRow { "Canadian French-Charlotte", "FrenchCa", "Charlotte", "Female", "fr", kFrench },
    VoiceRow { "German-Stefan", "German", "Stefan", "Male", "de", kGerman },
    VoiceRow { "German-Katrin", "German", "Katrin", "Female", "de", kGerman },
};

// The read-language commands, tried in this order by halo key. Some keys differ only in
// translation code, as the two Chinese keys do with zh-CN and zh-TW. The Esperanto entry alone
// carries no sites, so choosing it leaves the current sites in place.
const std::array kReadLanguages {
    ReadLanguageCommand { "readCNKey", "Chinese", "Lisheng", "zh-CN", kChinese },
    ReadLanguageCommand { "readCNTKey", "Chinese", "Lisheng", "zh-TW", kChinese },
    ReadLanguageCommand { "readUSKey", "EnglishUs", "Susan", "en", kEnglish },
    ReadLanguageCommand { "readUKKey", "EnglishGb", "Kate", "en", kEnglish },
    ReadLanguageCommand { "readAUKey", "EnglishAu", "Grace", "en", kEnglish },
    ReadLanguageCommand { "readESKey", "SpanishEs", "Leonor", "es", kSpanish },
    ReadLanguageCommand { "readAMESKey", "SpanishAm", "Ximena", "es", kSpanish },
    ReadLanguageCommand { "readCLKey", "SpanishCl", "Francisca", "es", kSpanish },
    ReadLanguageCommand { "readMXKey", "SpanishMx", "Esperanza", "es", kSpanish },
    ReadLanguageCommand { "readITKey", "Italian", "Federica", "it", kItalian },
    ReadLanguageCommand { "readDEKey", "German", "Katrin", "de", kGerman },
    ReadLanguageCommand { "readFRKey", "French", "Juliette", "fr", kFrench },
    ReadLanguageCommand { "readCAKey", "FrenchCa", "Charlotte", "fr", kFrench },
    ReadLanguageCommand { "readNLKey", "Dutch", "Saskia", "nl", kDutch },
    ReadLanguageCommand { "readGRKey", "Greek", "Afroditi", "el", kGreek },
    ReadLanguageCommand { "readBRKey", "PortugueseBr", "Fernanda", "pt", kPortuguese },
    ReadLanguageCommand { "readPTKey", "Portuguese", "Amalia", "pt", kPortuguese },
    ReadLanguageCommand { "readRUKey", "Russian", "Olga", "ru", kRussian },
    ReadLanguageCommand { "readSEKey", "Swedish", "Annika", "sv", kSwedish },
    ReadLanguageCommand { "readFIKey", "Finnish", "Milla", "fi", kFinnish },
    ReadLanguageCommand { "readDKKey", "Danish", "Frida", "da", kDanish },
    ReadLanguageCommand { "readNOKey", "Norwegian", "Vilde", "no", kNorwegian },
    ReadLanguageCommand { "readCATKey", "Catalan", "Montserrat", "ca", kCatalan },
    ReadLanguageCommand { "readVALKey", "Valencian", "Empar", "ca", kCatalan },
    ReadLanguageCommand { "readGALKey", "Galician", "Carmela", "gl", kGalician },
    ReadLanguageCommand { "readTRKey", "Turkish", "Selin", "tr", kTurkish },
    ReadLanguageCommand { "readROKey", "Romanian", "Ioana", "ro", kRomanian },
    ReadLanguageCommand { "readARABKey", "Arabic", "Laila", "ar", kArabic },
    ReadLanguageCommand { "readPLKey", "Polish", "Zosia", "pl", kPolish },
    ReadLanguageCommand { "readESPEKey", "Esperanto", "Leonor", "eo", std::nullopt },
};

// Speed values are strings that rise from "5" to "85"; speedLabel never compares against the last
// entry and relies on it being the fastest.
constexpr std::array kSpeeds {
    Speed { "5", "Very Slow", "voiceVerySlowKey" },
    Speed { "25", "Slow", "voiceSlowKey" },
    Speed { "40", "Normal", "voiceNormalKey" },
    Speed { "55", "Fast", "voiceFastKey" },
    Speed { "85", "Very Fast", "voiceVeryFastKey" },
};

}

std::span<const VoiceRow> voices()
{
    return kVoices;
}

std::optional<ReadLanguageMatch> readLanguageCommand(std::string_view haloKey)
{
    // Each command is tried in turn, first as the exact key and then as that key with one leading
    // "k". So "readDEKey" matches with persist true, "kreadDEKey" matches with persist false, and
    // "kkreadDEKey" or an unknown key matches nothing.
    for (const auto& command : kReadLanguages) {
        if (haloKey == command.key)
            return ReadLanguageMatch { &command, true };
        // The size test runs first, so front() is never reached for an empty key, and substr only
        // compares keys exactly one character longer than the command's.
        if (haloKey.size() == command.key.size() + 1 && haloKey.front() == 'k' && haloKey.substr(1) == command.key)
            return ReadLanguageMatch { &command, false };
    }
    return std::nullopt;
}

std::span<const Speed> speeds()
{
    return kSpeeds;
}

std::string speedLabel(std::string_view value)
{
    // Only the first four speeds are compared and the last is left to the fallback: "55" gives
    // "Fast", while "85", "99" and "abc" all give "Very Fast".
    for (std::size_t i = 0; i + 1 < kSpeeds.size(); ++i) {
        if (kSpeeds[i].value == value)
            return std::string(kSpeeds[i].label);
    }
    return "Very Fast";
}

const Speed* speedForHaloKey(std::string_view haloKey)
{
    // Looks up by halo key, not by value: "voiceFastKey" returns the "55" entry, and an unknown
    // key returns null.
    for (const auto& speed : kSpeeds) {
        if (speed.haloKey == haloKey)
            return &speed;
    }
    return nullptr;
}

Sites englishSites()
{
    // Returned by value; its views point at string literals, so the copy stays valid.
    return kEnglish;
}

}
