/*
 * Turns a halo item's title into the sentence its tooltip shows. An exact title is looked up first
 * in a table of fixed items and menus. Failing that, a title made of "read" or "trans", a language
 * code and "Key" is parsed, and a sentence is built from the language table. Both tables are
 * function-local statics built on first use and shared by later calls, and a title that matches
 * neither gives an empty string.
 */
#include "mainscreen/HaloItemToolTips.h"

#include <map>
#include <string_view>
#include <utility>

namespace mainscreen {

namespace {

// Maps the language code found in the middle of a "read…Key" or "trans…Key" title to the
// language's name shown in the tooltip.
const std::map<std::string, std::string>& languages()
{
    // Built once on the first call; later calls return the same map, and C++ makes that first
    // initialisation happen only once even if two threads call at the same time.
    static const std::map<std::string, std::string> table {
        { "US", "English (US)" },
        { "UK", "English (UK)" },
        { "AU", "English (Australia)" },
        { "EN", "English" },
        { "ES", "Spanish (Spain)" },
        { "AMES", "Spanish (Americas)" },
        { "CL", "Spanish (Chile)" },
        { "MX", "Spanish (Mexico)" },
        { "CAT", "Catalan" },
        { "VAL", "Valencian" },
        { "GAL", "Galician" },
        { "PT", "Portuguese" },
        { "BR", "Portuguese (Brazil)" },
        { "IT", "Italian" },
        { "DE", "German" },
        { "FR", "French" },
        { "CA", "French (Canada)" },
        { "NL", "Dutch" },
        { "GR", "Greek" },
        { "RU", "Russian" },
        { "PL", "Polish" },
        { "RO", "Romanian" },
        { "TR", "Turkish" },
        { "SE", "Swedish" },
        { "FI", "Finnish" },
        { "DK", "Danish" },
        { "NO", "Norwegian" },
        { "CN", "Chinese (simplified)" },
        { "CNT", "Chinese (traditional)" },
        { "ARAB", "Arabic" },
        { "ESPE", "Esperanto" },
        { "JA", "Japanese" },
        { "KO", "Korean" },
        { "BG", "Bulgarian" },
    };
    // Returned by reference, so callers may compare find() against end() across separate calls, as
    // languageItem does.
    return table;
}

// Titles matched whole, including menu and voice-group keys that have no command of their own;
// since this table is searched first, "readerKey" gets its own sentence and is never parsed as
// "read" plus the code "er".
const std::map<std::string, std::string>& items()
{
    // Keys found only by the pattern, such as "kread…Key", appear nowhere here, so they get no
    // tooltip.
    static const std::map<std::string, std::string> table {
        { "talkKey", "Say the selected text" },
        { "favoritesKey", "Show the library" },
        { "goBackKey", "Back" },
        { "goForwardKey", "Forward" },
        { "reloadKey", "Reload the page" },
        { "addNewIconKey", "Keep the page in the library" },
        { "deleteHistoryKey", "Delete the browsing history" },
        { "deleteCookiesKey", "Delete the pages' cookies" },
        { "aboutKey", "About Tellora" },
        { "RSSKey", "Show the page's feed" },
        { "readerKey", "Reader view" },
        { "emailKey", "Send by e-mail: the selected text, the link or the page" },
        { "emailKeyL1", "Send the page by e-mail" },
        { "emailKeyTell", "Tell a friend by e-mail" },
        { "feedbackKey", "Send feedback" },
        { "twitterKeyTell", "Tell friends on Twitter" },
        { "twitterKey", "Share on Twitter: the selected text or the page" },
        { "twitterKeyL1", "Share the page on Twitter" },
        { "facebookKeyTell", "Tell friends on Facebook" },
        { "facebookKey", "Share the page on Facebook" },
        { "facebookKeyL1", "Share the page on Facebook" },
        { "shareDocumentTextWithKey", "Share the document's text" },
        { "undoKey", "Undo" },
        { "redoKey", "Redo" },
        { "shareSelectedTextWithKey", "Share the selected text" },
        { "sharePageWithKey", "Share the page with..." },
        { "facebookSelectionKey", "Share the selected text on Facebook" },
        { "newURLKey", "Type an address" },
        { "findOnPageKey", "Find on the page" },
        { "googleKeyL1", "Search the web" },
        { "googleKey", "Search the web for the selected text" },
        { "wikipediaKey", "Look the selected text up in the encyclopedia" },
        { "wikipediaKeyL1", "Search the encyclopedia" },
        { "dictionaryKeyL1", "Search the dictionary" },
        { "dictionaryKey", "Look the selected text up in the dictionary" },
        { "yahooKeyL1", "Search with Yahoo" },
        { "yahooKey", "Search Yahoo for the selected text" },
        { "bingKeyL1", "Search with Bing" },
        { "bingKey", "Search Bing for the selected text" },
        { "savedScribelsKey", "Your saved documents" },
        { "toScribelKeyL", "Put the page into the document" },
        { "toScribelKey", "Put the selected text into the document" },
        { "scribelKey", "New document" },
        { "sketchKey", "Sketch over the pages" },
        { "firstLanguageWordsKey", "Say the selected text in the first language" },
        { "secondLanguageWordsKey", "Say the selected text in the second language" },
        { "firstLanguageKey", "Read the page aloud in the first language" },
        { "secondLanguageKey", "Read the page aloud in the second language" },
        { "newWindowKey", "Open the link in another pane" },
        { "saveImageKey", "Save the picture" },
        { "copyImageKey", "Copy the picture" },
        { "copyLinkKey", "Copy the link" },
        { "emailScribelKey", "Send the document by e-mail" },
        { "toCloudStoreKey", "Upload the document to your cloud store" },
        { "unlinkCloudStoreKey", "Unlink your cloud store" },
        { "emailPDFKey", "Send the document as PDF" },
        { "exportMP3Key", "Export the speech as MP3" },
        { "emailMP3Key", "Send the speech as MP3" },
        { "printScribelKey", "Print the document" },
        { "htmlPreviewKey", "Preview the document as HTML" },
        { "copyScribelKey", "Copy the document's text" },
        { "firstLanguageScribelKey", "Read the document aloud in the first language" },
        { "secondLanguageScribelKey", "Read the document aloud in the second language" },
        { "copySketchKey", "Copy the sketch" },
        { "emailSketchKey", "Send the sketch by e-mail" },
        { "loadSketchFromPhotosKey", "Load a photo into the sketch" },
        { "saveSketchInPhotosKey", "Save the sketch in your photos" },
        { "savePDFKey", "Save the document as PDF" },
        { "voiceVerySlowKey", "Speak very slowly" },
        { "voiceSlowKey", "Speak slowly" },
        { "voiceNormalKey", "Speak at normal speed" },
        { "voiceFastKey", "Speak fast" },
        { "voiceVeryFastKey", "Speak very fast" },
        { "setTTSLangKey", "Choose the voice" },
        { "imageKey", "Picture commands" },
        { "translateKey", "Translate the page" },
        { "findKey", "Find and look up" },
        { "navigateMenuKey", "Navigation commands" },
        { "speakMenuKey", "Reading aloud" },
        { "languagesMenuKey", "Reading language" },
        { "speedMenuKey", "Reading speed" },
        { "shareMenuKey", "Share" },
        { "documentMenuKey", "Document commands" },
        { "tellMenuKey", "Tell friends" },
        { "searchMenuKey", "Search" },
        { "editMenuKey", "Edit" },
        { "cloudMenuKey", "Cloud store" },
        { "englishLanguagesKey", "English voices" },
        { "iberianLanguagesKey", "Spanish, Portuguese and Iberian voices" },
        { "europeanLanguagesKey", "European voices" },
        { "nordicLanguagesKey", "Nordic voices" },
        { "moreLanguagesKey", "More voices" },
        { "westTranslationsKey", "Translate into a western European language" },
        { "eastTranslationsKey", "Translate into an eastern language" },
        { "nordicTranslationsKey", "Translate into a Nordic language" },
        { "moreTranslationsKey", "Translate into more languages" },
    };
    // A single static map, built on the first call like languages().
    return table;
}

// "read" or "trans", a language code, "Key".
std::string languageItem(const std::string& title)
{
    // The part after the language code; it is checked before any prefix is tried.
    constexpr std::string_view suffix = "Key";
    // A title no longer than "Key", or one not ending in it, cannot hold a language code.
    if (title.size() <= suffix.size() || title.compare(title.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    // "read" is tried before "trans"; since neither prefix starts with a letter of the other, at
    // most one can match.
    for (const auto& [prefix, words] : { std::pair<std::string, std::string>("read", "Read aloud in "),
             std::pair<std::string, std::string>("trans", "Translate the page into ") }) {
        // rfind with position 0 checks only whether the title starts with the prefix.
        if (title.rfind(prefix, 0) != 0)
            continue;
        // "transDEKey" (10 letters) gives substr(5, 10 - 5 - 3) = "DE", so the tooltip is
        // "Translate the page into German". Neither prefix ends in a letter that begins "Key", so
        // the length is never negative; "readKey" gives an empty code, which is not in the table.
        const std::string code = title.substr(prefix.size(), title.size() - prefix.size() - suffix.size());
        if (auto found = languages().find(code); found != languages().end())
            return words + found->second;
    }
    // An unknown code, or a title with neither prefix, yields the empty string.
    return {};
}

}

// The exact item table wins over the language pattern, so a fixed title always keeps its own
// sentence.
std::string haloItemToolTip(const std::string& title)
{
    if (auto found = items().find(title); found != items().end())
        return found->second;
    return languageItem(title);
}

}
