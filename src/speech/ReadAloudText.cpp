/*
 * Turns a text into the messages the speech platform reads. split cuts it once into two parts, and
 * prepareTTSRead rewrites words through ordered find-and-replace tables. message then puts
 * voiceHeader in front of a cleaned part and cuts the result to kMessageLimit, marking when it
 * did. The functions share no state, and each returns a new string.
 */
#include "speech/ReadAloudText.h"

#include "platform/foundation/Text.h"

#include <array>

namespace ReadAloudText {

namespace text = platform::text;

// Example: a 2500-character text with its first space at or after character 2000 at index 2010
// gives a first part of 2010 characters and a second part that starts with that space. A
// 2500-character text with no space from character 2000 on stays whole in the first part.
Split split(std::string_view input)
{
    if (text::utf16Length(input) <= kFirstPartLength)
        return { std::string(input), {} };
    // The search range starts at kFirstPartLength and runs to the end, so a space earlier in the
    // text never ends the first part.
    auto space = text::find(input, " ", platform::CompareOptions::None, { kFirstPartLength, text::utf16Length(input) - kFirstPartLength });
    if (!space.found())
        return { std::string(input), {} };
    return { text::prefix(input, space.location), text::fromIndex(input, space.location) };
}

namespace {

// One row of a pronunciation table: every match of find, ignoring case and diacritics, becomes
// replaceWith.
struct Replacement {
    std::string_view find;
    std::string_view replaceWith;
};

constexpr std::array kSpanish {
    Replacement { "Ver >", "" },
    Replacement { "iPhone", "aifon" },
    Replacement { "iPad", "aiPad" },
    Replacement { "iPod", "aiPod" },
    Replacement { "windows", "güindous" },
    Replacement { "apple", "appel" },
    Replacement { "google", "gúguel" },
    Replacement { "lumorande", "lumorandeh" },
    Replacement { "Quendify", "iquendifay" },
    Replacement { "scribel", "escribel" },
    Replacement { "facebook", "feis buk" },
    Replacement { "twitter", "tuíter" },
    Replacement { " ebook ", " íbuk " },
};

constexpr std::array kEnglish {
    Replacement { "iPod", "i pod" },
    Replacement { "iPhone", "i phone" },
    Replacement { "iPad", "i pad" },
    Replacement { "VentureBeat", "Venture Beat" },
    Replacement { "Gmail", "G Mail" },
    Replacement { "Techcrunch", "Tech Crunch" },
    Replacement { "ebook", "e book" },
    Replacement { "scribel", "scry bell" },
    Replacement { "lumorande", "lumorandeh" },
    Replacement { "Mr.", "Mister " },
    Replacement { " Mr ", " Mister " },
    Replacement { " U.S. ", " US " },
    Replacement { "Wikipedia", "Wiki pedia" },
};

// These rows run after the language's own rows, so they also see the text those rows produced.
constexpr std::array kAllLanguages {
    Replacement { "&nbsp;", " " },
    Replacement { "%", " _% _ " },
};

template<std::size_t N>
void apply(std::string& textToClean, const std::array<Replacement, N>& rows)
{
    constexpr auto options = platform::CompareOptions::CaseInsensitive | platform::CompareOptions::DiacriticInsensitive;
    // Rows run in table order, each on the output of the one before, so a row can match text that
    // an earlier row wrote.
    for (const auto& row : rows)
        textToClean = text::replaceAll(textToClean, row.find, row.replaceWith, options);
}

}

std::string prepareTTSRead(std::string_view input, std::string_view language)
{
    std::string cleaned(input);
    // Only a language value with one of these two prefixes gets its own rows; any other language
    // gets just the rows for all languages.
    if (text::hasPrefix(language, "SpanishEs"))
        apply(cleaned, kSpanish);
    else if (text::hasPrefix(language, "English"))
        apply(cleaned, kEnglish);
    apply(cleaned, kAllLanguages);
    return cleaned;
}

std::string voiceHeader(std::string_view language, std::string_view voice, std::string_view speed)
{
    std::string header = "\\language=";
    header += language;
    header += "  \\voice=";
    header += voice;
    header += " \\speed=";
    header += speed;
    header += ' ';
    return header;
}

Message message(std::string_view part, std::string_view pronunciationLanguage, std::string_view language, std::string_view voice,
    std::string_view speed)
{
    // The trailing space comes after the cleaned part, and the length limit counts the header and
    // that space too.
    std::string text = voiceHeader(language, voice, speed) + prepareTTSRead(part, pronunciationLanguage) + " ";
    if (text::utf16Length(text) <= kMessageLimit)
        return { std::move(text), false };
    return { text::prefix(text, kMessageLimit), true };
}

}
