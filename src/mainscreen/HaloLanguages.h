/*
 * Two constant tables describe the halo's languages, one row per id. kReadLanguages holds the
 * values a read-family key selects: speech language and voice, translation code, look-up label,
 * search ending and dictionary kind. kTranslateLanguages holds a translation code and an optional
 * speech language and voice for a translate-family key. The tables share most ids but not all:
 * English reads under US, UK and AU but translates only under EN, and only the translate table has
 * JA, BG and KO.
 */
#pragma once

// The halo's languages. A key of the read family ("read" or "kread", the id, "Key") chooses
// the read-aloud language with its voice, its translation code and the look-up sites (the
// label and the search ending; the hosts come from the settings). A key of the translate
// family ("trans", the id, "Key") chooses the target of page translation.

namespace halolanguages {

// Catalan marks the CAT and VAL rows and Galician the GAL row. Unchanged is used only by ESPE,
// whose label and search ending are both null, while every Labelled row sets both.
enum class DictionarySite { Labelled, Catalan, Galician, Unchanged };

// One read language; id is the middle part of the key, so "readFR" followed by "Key" selects the
// FR row.
struct ReadLanguage {
    const char* id;
    const char* ttsLang;
    const char* voice;
    // Translation code, which is not unique: US, UK and AU all give "en", and the four Spanish
    // rows all give "es".
    const char* code;
    // Look-up label, which may differ from code: SE has code "sv" but label "se", DK has "da" but
    // "dk", and both Chinese rows use "zh".
    const char* label;
    // Search ending as text. It may hold a dot, as TR's "com.tr" does, and US, UK and AU share
    // "com".
    const char* searchEnding;
    DictionarySite dictionary;
};

// In the order the keys are compared.
inline constexpr ReadLanguage kReadLanguages[] = {
    { "CN", "Chinese", "Lisheng", "zh-CN", "zh", "cn", DictionarySite::Labelled },
    { "CNT", "Chinese", "Lisheng", "zh-TW", "zh", "cn", DictionarySite::Labelled },
    { "US", "EnglishUs", "Susan", "en", "en", "com", DictionarySite::Labelled },
    { "UK", "EnglishGb", "Kate", "en", "en", "com", DictionarySite::Labelled },
    { "ES", "SpanishEs", "Leonor", "es", "es", "es", DictionarySite::Labelled },
    { "IT", "Italian", "Federica", "it", "it", "it", DictionarySite::Labelled },
    { "DE", "German", "Katrin", "de", "de", "de", DictionarySite::Labelled },
    { "FR", "French", "Juliette", "fr", "fr", "fr", DictionarySite::Labelled },
    { "AU", "EnglishAu", "Grace", "en", "en", "com", DictionarySite::Labelled },
    { "NL", "Dutch", "Saskia", "nl", "nl", "nl", DictionarySite::Labelled },
    { "GR", "Greek", "Afroditi", "el", "el", "gr", DictionarySite::Labelled },
    { "BR", "PortugueseBr", "Fernanda", "pt", "pt", "pt", DictionarySite::Labelled },
    { "RU", "Russian", "Olga", "ru", "ru", "ru", DictionarySite::Labelled },
    { "CA", "FrenchCa", "Charlotte", "fr", "fr", "fr", DictionarySite::Labelled },
    { "PT", "Portuguese", "Amalia", "pt", "pt", "pt", DictionarySite::Labelled },
    { "SE", "Swedish", "Annika", "sv", "se", "se", DictionarySite::Labelled },
    { "FI", "Finnish", "Milla", "fi", "fi", "fi", DictionarySite::Labelled },
    { "DK", "Danish", "Frida", "da", "dk", "dk", DictionarySite::Labelled },
    { "CAT", "Catalan", "Montserrat", "ca", "ca", "cat", DictionarySite::Catalan },
    { "VAL", "Valencian", "Empar", "ca", "ca", "cat", DictionarySite::Catalan },
    { "GAL", "Galician", "Carmela", "gl", "gl", "es", DictionarySite::Galician },
    { "TR", "Turkish", "Selin", "tr", "tr", "com.tr", DictionarySite::Labelled },
    { "RO", "Romanian", "Ioana", "ro", "ro", "ro", DictionarySite::Labelled },
    { "ARAB", "Arabic", "Laila", "ar", "ar", "ae", DictionarySite::Labelled },
    { "ESPE", "Esperanto", "Leonor", "eo", nullptr, nullptr, DictionarySite::Unchanged },
    { "PL", "Polish", "Zosia", "pl", "pl", "pl", DictionarySite::Labelled },
    { "AMES", "SpanishAm", "Ximena", "es", "es", "es", DictionarySite::Labelled },
    { "CL", "SpanishCl", "Francisca", "es", "es", "es", DictionarySite::Labelled },
    { "MX", "SpanishMx", "Esperanza", "es", "es", "es", DictionarySite::Labelled },
    { "NO", "Norwegian", "Vilde", "no", "no", "no", DictionarySite::Labelled },
};

// One translate target; id is the middle of a "trans" key. A language may appear here under a
// different id than in kReadLanguages: English is EN here but US, UK or AU there.
struct TranslateLanguage {
    const char* id;
    const char* code;
    // Null keeps the language and voice that read a translated page.
    const char* ttsLang;
    // Null exactly when ttsLang is null: JA, BG, KO and ESPE leave both unset, and every other row
    // sets both.
    const char* voice;
};

// Rows in an order of their own, not that of kReadLanguages; CNT is the only row giving "zh-TW".
inline constexpr TranslateLanguage kTranslateLanguages[] = {
    { "CN", "zh-CN", "Chinese", "Lisheng" },
    { "CNT", "zh-TW", "Chinese", "Lisheng" },
    { "ARAB", "ar", "Arabic", "Laila" },
    { "EN", "en", "EnglishUs", "Susan" },
    { "ES", "es", "SpanishEs", "Leonor" },
    { "NO", "no", "Norwegian", "Vilde" },
    { "GR", "el", "Greek", "Afroditi" },
    { "DK", "da", "Danish", "Frida" },
    { "FI", "fi", "Finnish", "Milla" },
    { "RU", "ru", "Russian", "Olga" },
    { "RO", "ro", "Romanian", "Ioana" },
    { "SE", "sv", "Swedish", "Annika" },
    { "PT", "pt", "Portuguese", "Amalia" },
    { "CAT", "ca", "Catalan", "Montserrat" },
    { "GAL", "gl", "Galician", "Carmela" },
    { "TR", "tr", "Turkish", "Selin" },
    { "FR", "fr", "French", "Juliette" },
    { "IT", "it", "Italian", "Federica" },
    { "JA", "ja", nullptr, nullptr },
    { "BG", "bg", nullptr, nullptr },
    { "KO", "ko", nullptr, nullptr },
    { "PL", "pl", "Polish", "Zosia" },
    { "NL", "nl", "Dutch", "Saskia" },
    { "DE", "de", "German", "Katrin" },
    { "ESPE", "eo", nullptr, nullptr },
};

}
