// Halo language commands: the read family chooses the read-aloud language with its voice,
// its translation code and the three look-up sites; a "read" key also saves the choice
// and tells the user, a "kread" key keeps it for this run only. The translate family sets
// the target of page translation and translates the current pane. The hosts of the
// look-up sites come from the settings; the table gives only their labels and endings.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PageTranslation.h"
#include "browser/PageTranslator.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

using Controller = LumorandeViewController;
using Context = LumorandeViewController::HaloCommandContext;

// Chooses how applyReadLanguage builds the dictionary address. Labelled puts the language's label
// in front of the configured dictionary host. Catalan and Galician use their own configured hosts
// with a fixed query path. Unchanged leaves all three look-up addresses as they were.
enum class DictionarySite { Labelled, Catalan, Galician, Unchanged };

// A row's id forms both of its keys, "read<id>Key" and "kread<id>Key". Its position in
// kReadLanguages is the Index that readCommand is instantiated with, so moving rows changes the
// command order and moves setTTSLangKey.
struct ReadLanguage {
    const char* id;
    const char* ttsLang;
    const char* voice;
    const char* code;
    const char* label;
    // Null only in a row marked Unchanged, together with label, because applyReadLanguage returns
    // before reading either of them.
    const char* searchEnding;
    DictionarySite dictionary;
};

// In the order the keys are compared.
constexpr ReadLanguage kReadLanguages[] = {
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

// id forms the key "trans<id>Key". code is both the translation target that is stored and the
// value checked against the service's reachable targets.
struct TranslateLanguage {
    const char* id;
    const char* code;
    // Null keeps the language and voice that read a translated page.
    const char* ttsLang;
    // Null exactly when ttsLang is null.
    const char* voice;
};

// The order of the rows is the order of the trans commands, and each row's index is the Index of
// transCommand.
constexpr TranslateLanguage kTranslateLanguages[] = {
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

std::string site(const std::string& host, const std::string& path = {})
{
    return "http://" + host + path;
}

// The voice and the translation code are written before the Unchanged check. So Esperanto still
// switches to voice "Leonor" and code "eo", but keeps whichever look-up addresses an earlier
// language set.
void applyReadLanguage(const ReadLanguage& language)
{
    auto& globals = lumorandeGlobals();
    globals.voiceName = language.voice;
    globals.firstTranslationLanguage = language.code;
    if (language.dictionary == DictionarySite::Unchanged)
        return;
    switch (language.dictionary) {
    case DictionarySite::Catalan:
        globals.dictionarySiteURL = site(Settings::string("lookup.catalan_dictionary_host"), "/results.asp?txtEntrada=");
        break;
    case DictionarySite::Galician:
        globals.dictionarySiteURL
            = site(Settings::string("lookup.galician_dictionary_host"), "/diccionarios/BuscaTermo.jsp?TermoK=&Termo=");
        break;
    default:
        globals.dictionarySiteURL = site(std::string(language.label) + "." + Settings::string("lookup.dictionary_host"));
        break;
    }
    // The encyclopedia and search addresses are built for Catalan and Galician too. For GAL the
    // result is the Galician dictionary host, encyclopedia "gl.<host>" and search "<stem>.es".
    globals.encyclopediaSiteURL = site(std::string(language.label) + "." + Settings::string("lookup.encyclopedia_host"));
    globals.searchEngineSiteURL = site(Settings::string("lookup.search_host_stem") + "." + language.searchEnding);
}

// Index is a template argument so that each language gets its own plain function pointer with no
// captured state. The read and kread keys share this action; it changes only the in-memory
// language and lookup addresses, and saves nothing.
template<std::size_t Index>
void readCommand(Controller& c, Context&)
{
    const auto& language = kReadLanguages[Index];
    c.speech.TTSLang = language.ttsLang;
    applyReadLanguage(language);
}

// tellUnreachableTranslation decides first, so a target the service cannot reach changes nothing.
// A row with a null ttsLang (JA, BG, KO, ESPE) keeps the previous voice for reading translated
// pages.
template<std::size_t Index>
void transCommand(Controller& c, Context& context)
{
    const auto& language = kTranslateLanguages[Index];
    if (c.tellUnreachableTranslation(context.key))
        return;
    lumorandeGlobals().firstTranslationLanguage = language.code;
    if (language.ttsLang) {
        c.speech.TTSLang_TRANS = language.ttsLang;
        c.speech.AVATAR_VOICE1_TRANS = language.voice;
    }
    // Japanese, Bulgarian and Korean outside the browser's halos would ask for a document
    // translation that nothing provides; they translate the current pane like the others,
    // which is what pane 3 does with the open document.
    int pane = c.shell.currentLumorandeViewId;
    // Outside panes 1 to 3 the new target stays stored, but nothing is translated.
    if (pane < 1 || pane > 3)
        return;
    if (pane == 1)
        c.translateWebsite1();
    else if (pane == 2)
        c.translateWebsite2();
    else
        c.translateWebsite3();
}

// Changes no language; it shows the curtain and then the voice action sheet.
void setTTSLangCommand(Controller& c, Context&)
{
    c.showCortain();
    c.showActionSheetVoice();
}

// The fold runs in table order, and each language adds two entries. The table must start empty:
// only then does it hold 4 entries after CN and CNT, which puts setTTSLangKey fifth.
template<std::size_t... I>
void addReadCommands(std::vector<Controller::HaloCommand>& table, std::index_sequence<I...>)
{
    auto addRead = [&](const ReadLanguage& language, void (*action)(Controller&, Context&)) {
        table.push_back({ std::string("read") + language.id + "Key", action });
        table.push_back({ std::string("kread") + language.id + "Key", action });
        // The voice list sits between the second and the third language.
        if (table.size() == 4)
            table.push_back({ "setTTSLangKey", setTTSLangCommand });
    };
    (addRead(kReadLanguages[I], readCommand<I>), ...);
}

template<std::size_t... I>
void addTranslateCommands(std::vector<Controller::HaloCommand>& table, std::index_sequence<I...>)
{
    (table.push_back({ std::string("trans") + kTranslateLanguages[I].id + "Key", transCommand<I> }), ...);
}

}

// The read block comes first: 30 languages give 60 entries, plus setTTSLangKey, for 61. The 25
// trans entries follow, making 86 in all.
std::vector<LumorandeViewController::HaloCommand> LumorandeViewController::languageHaloCommands()
{
    std::vector<HaloCommand> table;
    addReadCommands(table, std::make_index_sequence<std::size(kReadLanguages)>());
    addTranslateCommands(table, std::make_index_sequence<std::size(kTranslateLanguages)>());
    return table;
}

// Only the exact "read<id>Key" form matches. "kreadCNKey" is not equal to "readCNKey", so kread
// keys return false.
bool LumorandeViewController::isReadLanguageKey(const std::string& key)
{
    for (const auto& language : kReadLanguages) {
        if (key == std::string("read") + language.id + "Key")
            return true;
    }
    return false;
}

// Example: "transCNTKey" gives "zh-TW". Read keys and unknown keys give nullopt.
std::optional<std::string> LumorandeViewController::translationLanguageOfKey(const std::string& key)
{
    for (const auto& language : kTranslateLanguages) {
        if (key == std::string("trans") + language.id + "Key")
            return std::string(language.code);
    }
    return std::nullopt;
}

// Until there is a translator and it has received its targets, the set is empty and no translate
// key is reported. After that, each row whose code isReachableTarget rejects contributes its trans
// key.
std::set<std::string> LumorandeViewController::unreachableTranslationKeys() const
{
    std::set<std::string> keys;
    if (!m_pageTranslator || !m_pageTranslator->translationTargets())
        return keys;
    const auto& targets = *m_pageTranslator->translationTargets();
    for (const auto& language : kTranslateLanguages) {
        if (!browser::isReachableTarget(targets, language.code))
            keys.insert(std::string("trans") + language.id + "Key");
    }
    return keys;
}

void LumorandeViewController::saveReadingSettings()
{
    auto& globals = lumorandeGlobals();
    auto& defaults = UserDefaults::standard();
    // Persists the current globals, not the table: whatever the last read or trans command left
    // there, including a translation target, is what gets saved.
    defaults.set("URL_DICTIONARY_FIRSTLANGUAGE", globals.dictionarySiteURL);
    defaults.set("URL_WIKIPEDIA_FIRSTLANGUAGE", globals.encyclopediaSiteURL);
    defaults.set("URL_GOOGLE_FIRSTLANGUAGE", globals.searchEngineSiteURL);
    defaults.set("TTSLang", speech.TTSLang);
    // TTSSpeed is saved with the rest even though no command in this file changes it.
    defaults.set("TTSSpeed", speech.TTSSpeed);
    defaults.set("AVATAR_VOICE1", globals.voiceName);
    defaults.set("FIRST_LANGUAGE_TRANS", globals.firstTranslationLanguage);
    // The notice names speech.TTSLang, the internal language name such as "SpanishEs", not the
    // key's id.
    popupToastNotification_desc_displaytime(kTellAlertTitle, format("TTS Read Aloud language changed to %@", speech.TTSLang), 7.0);
}
