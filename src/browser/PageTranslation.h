#pragma once

// What the page translation sends and reads. Pages are translated by the translation
// plug-in inside the page, which hands its text to the application in batches; the
// application asks the translation service (any service speaking the LibreTranslate REST
// interface, host and key from the settings) and writes the answers back. The page never
// holds the key and never talks to the service itself.

#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

// The translate call for command n (1-6): the plug-in run on the page's body into `target`,
// reporting "translationFinished=n" when it is done.
std::string translateCall(int command, const std::string& target);
// The call as it is run: the completion's location change goes to the view's message
// channel (the page's own navigation would be refused as a command sender).
std::string translateCallInPage(int command, const std::string& target);

// A batch message of the plug-in: {"tr146": id, "target": code, "q": [texts]}.
struct TranslationBatch {
    long long id { 0 };
    std::string target;
    std::vector<std::string> texts;
};
bool isTranslationBatchMessage(std::string_view message);
std::optional<TranslationBatch> parseTranslationBatch(std::string_view message);

// The service's host as configured ("translate.host"), empty when none is.
std::string translationHost();
// POST /translate with the texts, source "auto" and the target; nothing without a host.
std::optional<platform::net::URLRequest> translationRequest(const TranslationBatch& batch);
// The translations of a /translate answer, one per text asked for; nothing when the answer
// does not hold exactly that many texts.
std::optional<std::vector<std::string>> translatedTexts(const platform::Data& answer, std::size_t expected);
// The script that hands a batch's translations (or its failure, with none) to the plug-in.
std::string deliveryScript(long long id, const std::optional<std::vector<std::string>>& texts);

// Language detection: the address asked for a text, and the language code an answer gives
// ("unknown" for anything else, or a confidence under 0.1).
std::optional<platform::net::URL> languageDetectionURL(const std::string& text);
std::string detectedLanguage(const std::string& answer);

// Document translation: the page asked for in pane 3, and the script that fills its
// source box with the document (the text JSON-encoded, never spliced between quotes).
// A host that serves a translation page of its own ("translate.page_host") is asked for
// it; the translation service itself serves none, so without one the application shows
// its own page (kOwnPageScheme) and translates what is typed there through the service.
std::optional<platform::net::URL> documentTranslationURL(const std::string& target);
inline constexpr const char* kOwnPageScheme = "tellora-app";
bool isOwnTranslationPage(const platform::net::URL& url);
// The application's own translation page, or empty when the bundle lacks it.
std::string ownTranslationPageHTML();
// Makes the own page's submit control translate its source box into the page's result
// through the application, ending with "translationFinished=3".
std::string ownPageSubmitBinding(const std::string& target);
std::string sourceBoxScript(const std::string& document);

// A JSON string literal of the text, safe to place anywhere in a script.
std::string scriptLiteral(std::string_view text);

}
