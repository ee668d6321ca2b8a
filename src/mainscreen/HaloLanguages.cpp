// The halo's language commands (the tables are in HaloLanguages.h) and the reading settings
// a "read" key saves.

#include "mainscreen/HaloLanguages.h"

#include "browser/LookUps.h"
#include "browser/PageTranslation.h"
#include "mainscreen/Halo.h"
#include "speech/ReadAloud.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"

using namespace platform;

namespace {

// Duration passed with the notice saveReadingSettings shows after a "read" key saves its choice.
constexpr double kReadingSettingsNotificationTime = 7.0;

std::string lookUpSite(const std::string& host, const std::string& path = {})
{
    return "http://" + host + path;
}

// The reading language's voice goes to read-aloud, its translation language to the
// translator and its sites to the look-ups.
void applyReadLanguage(const HaloRoles& roles, const halolanguages::ReadLanguage& language)
{
    // The voice and the first translation language are set for every language, before the switch
    // can return early.
    roles.features.readAloud().setVoiceName(language.voice);
    roles.translation.setFirstTranslationLanguage(language.code);
    auto& lookUps = roles.features.lookUps();
    switch (language.dictionary) {
    // Returning here also leaves the encyclopedia and search engine sites as they were, not only
    // the dictionary.
    case halolanguages::DictionarySite::Unchanged:
        return;
    case halolanguages::DictionarySite::Catalan:
        lookUps.setDictionarySiteURL(lookUpSite(Settings::string("lookup.catalan_dictionary_host"), "/results.asp?txtEntrada="));
        break;
    case halolanguages::DictionarySite::Galician:
        lookUps.setDictionarySiteURL(
            lookUpSite(Settings::string("lookup.galician_dictionary_host"), "/diccionarios/BuscaTermo.jsp?TermoK=&Termo="));
        break;
    case halolanguages::DictionarySite::Labelled:
        lookUps.setDictionarySiteURL(lookUpSite(std::string(language.label) + "." + Settings::string("lookup.dictionary_host")));
        break;
    }
    // Reached for every case except Unchanged; the encyclopedia uses the same label-as-subdomain
    // form.
    lookUps.setEncyclopediaSiteURL(lookUpSite(std::string(language.label) + "." + Settings::string("lookup.encyclopedia_host")));
    // The search engine address joins the configured host stem and the language's own ending with
    // a dot.
    lookUps.setSearchEngineSiteURL(lookUpSite(Settings::string("lookup.search_host_stem") + "." + language.searchEnding));
}

}

// Builds the language key table: a "read" and a "kread" key for each reading language, the voice
// list key once, and a "trans" key for each translation language. The handlers refer to the
// entries of the language tables by reference, and the key names here are the ones
// translationLanguageOfKey and unreachableTranslationKeys rebuild.
std::vector<HaloCommand> Halo::languageCommands()
{
    std::vector<HaloCommand> table;
    auto read = [this](const halolanguages::ReadLanguage& language) {
        // The speech language is set first, then applyReadLanguage sets the voice, the translation
        // language and the look-up sites.
        m_roles.features.readAloud().setTTSLang(language.ttsLang);
        applyReadLanguage(m_roles, language);
    };
    for (const auto& language : halolanguages::kReadLanguages) {
        // A "read" key saves the choice and says so; a "kread" key keeps it for this run.
        table.push_back({ std::string("read") + language.id + "Key", [this, read, &language](HaloCommandContext&) {
                             read(language);
                             saveReadingSettings();
                         } });
        table.push_back({ std::string("kread") + language.id + "Key", [read, &language](HaloCommandContext&) { read(language); } });
        // The voice list sits between the second and the third language.
        if (table.size() == 4)
            table.push_back({ "setTTSLangKey", [this](HaloCommandContext&) {
                                 // The size test holds only once: after the second language the
                                 // table has 4 entries, the insert makes it 5, and from then on it
                                 // grows by 2 and stays odd. With fewer than two reading languages
                                 // no voice list key is added.
                                 m_roles.window.showCortain();
                                 m_roles.features.readAloud().showActionSheetVoice();
                             } });
    }
    for (const auto& language : halolanguages::kTranslateLanguages) {
        table.push_back({ std::string("trans") + language.id + "Key", [this, &language](HaloCommandContext& context) {
                             // A target that cannot be reached is reported for this key and
                             // nothing else changes: not the translation language, the voice or
                             // the page.
                             if (m_roles.translation.tellUnreachableTranslation(context.key))
                                 return;
                             m_roles.translation.setFirstTranslationLanguage(language.code);
                             // A translation language without a speech language leaves the
                             // translation voice as it was.
                             if (language.ttsLang)
                                 m_roles.features.readAloud().setTranslationVoice(language.ttsLang, language.voice);
                             // Japanese, Bulgarian and Korean outside the browser's halos would ask for
                             // a document translation that nothing provides; they translate the current
                             // pane like the others, which is what pane 3 does with the open document.
                             forCurrentPane([this](int n) { m_roles.translation.translateWebsite(n); });
                         } });
    }
    return table;
}

// Scans the translation table for the entry whose "trans" + id + "Key" equals key; "kread" keys,
// "read" keys and every other name give nullopt.
std::optional<std::string> Halo::translationLanguageOfKey(const std::string& key)
{
    for (const auto& language : halolanguages::kTranslateLanguages) {
        if (key == std::string("trans") + language.id + "Key")
            return std::string(language.code);
    }
    return std::nullopt;
}

std::set<std::string> Halo::unreachableTranslationKeys() const
{
    std::set<std::string> keys;
    auto targets = m_roles.translation.translationTargets();
    // With no target list the set stays empty, so no translation key is marked unreachable.
    if (!targets)
        return keys;
    for (const auto& language : halolanguages::kTranslateLanguages) {
        // Each language the targets cannot reach adds its "trans" key; the result is ordered and
        // has no duplicates.
        if (!browser::isReachableTarget(*targets, language.code))
            keys.insert(std::string("trans") + language.id + "Key");
    }
    return keys;
}

// Saves the current look-up sites, speech language, speed, voice and first translation language
// under fixed defaults keys, then tells the user the new speech language. Only "read" keys call
// it, after applyReadLanguage has run, so the saved values are the newly chosen ones.
void Halo::saveReadingSettings()
{
    auto& defaults = UserDefaults::standard();
    auto& readAloud = m_roles.features.readAloud();
    const auto& lookUps = m_roles.features.lookUps();
    defaults.set("URL_DICTIONARY_FIRSTLANGUAGE", lookUps.dictionarySiteURL());
    defaults.set("URL_WIKIPEDIA_FIRSTLANGUAGE", lookUps.encyclopediaSiteURL());
    defaults.set("URL_GOOGLE_FIRSTLANGUAGE", lookUps.searchEngineSiteURL());
    defaults.set("TTSLang", readAloud.TTSLang());
    defaults.set("TTSSpeed", readAloud.TTSSpeed());
    defaults.set("AVATAR_VOICE1", readAloud.voiceName());
    defaults.set("FIRST_LANGUAGE_TRANS", m_roles.translation.firstTranslationLanguage());
    // The notice quotes the speech language now in effect, which for a "read" key is the one just
    // chosen.
    m_notices.tell(format("TTS Read Aloud language changed to %@", readAloud.TTSLang()), kReadingSettingsNotificationTime);
}
