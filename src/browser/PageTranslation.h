#pragma once

// What the page translation sends and reads. Pages are translated by the translation
// plug-in inside the page, which hands its text to the application in batches; the
// application asks the translation service (any service speaking the same translation REST
// interface, host and key from the settings) and writes the answers back. The page never
// holds the key and never talks to the service itself.

#include "browser/LocalTranslationService.h"

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class BodyDownload;

namespace browser {

// The translate call for command n (1-6): the plug-in run on the page's body into `target`,
// reporting "translationFinished=n" when it is done.
std::string translateCall(int command, const std::string& target);
// The call as it is run: the completion's location change goes to the view's message
// channel (the page's own navigation would be refused as a command sender).
std::string translateCallInPage(int command, const std::string& target);

// A batch message of the plug-in: {"tr146": id, "target": code, "format": "html", "q": [texts]}.
// A text is one block's text, escaped, with a mark (<wbr>) between the runs of its inline
// elements; without a format the texts are plain text.
// An ordinary page goes in one batch: each batch costs the service a start of its
// translation program. A larger message is no batch of ours. The request made of the
// largest batch stays within what the translation service reads: its texts at most, and
// twice these bytes (the request writes "/" escaped) within its body limit.
inline constexpr std::size_t kMaxBatchTexts = 2000;
inline constexpr std::size_t kMaxBatchBytes = 88 * 1024;
struct TranslationBatch {
    long long id { 0 };
    std::string target;
    std::vector<std::string> texts;
    // "text" or "html", as the translation interface names them.
    std::string format { "text" };
};
bool isTranslationBatchMessage(std::string_view message);
// The id of a batch message, read from its start even when the rest cannot be taken.
std::optional<long long> translationBatchId(std::string_view message);
// jQuery and the plug-in, each evaluated only where the page lacks it, so that putting
// them into a page again leaves the first copies (and the plug-in's batches) in place.
std::string onceInPage(const std::string& jQuery, const std::string& plugIn);
std::optional<TranslationBatch> parseTranslationBatch(std::string_view message);

// The service's host as configured ("translate.host"; "local" for the application's own
// service), empty when none is. Detection asks "translate.detect_host", else the same.
enum class TranslationRole { Translate, Detect };
std::string translationHost(TranslationRole role = TranslationRole::Translate);
// Runs `ready` on the main run loop with where to send the role's requests: the configured
// host, or the local service once it has started; an error says why there is none.
void whenTranslationServiceReady(TranslationRole role, std::function<void(const platform::Result<TranslationEndpoint>&)> ready);
// The endpoint at once where no start is needed (any thread): a configured host, or the
// local service while it runs.
std::optional<TranslationEndpoint> currentTranslationEndpoint(TranslationRole role);
inline constexpr const char* kNoServiceNotice = "Translation needs a translation service: set translate.host in the settings.";

// A language code's name in English ("es" is "Spanish"); the code itself where it names
// no language.
std::string languageName(const std::string& code);

// POST /translate with the texts, source "auto" and the target.
std::optional<platform::net::URLRequest> translationRequest(const TranslationBatch& batch, const TranslationEndpoint& endpoint);
// The message of a service's error answer ({"error": text}), when it gives one.
std::optional<std::string> serviceErrorMessage(const platform::Data& answer);
// The translations of a /translate answer, one per text asked for; nothing when the answer
// does not hold exactly that many texts.
std::optional<std::vector<std::string>> translatedTexts(const platform::Data& answer, std::size_t expected);
// The script that hands a batch's translations (or its failure, with none) to the plug-in.
std::string deliveryScript(long long id, const std::optional<std::vector<std::string>>& texts);

// Language detection: the address asked for a text, and the language code an answer gives
// ("unknown" for anything else, or a confidence under 0.1).
std::optional<platform::net::URLRequest> languageDetectionRequest(const std::string& text, const TranslationEndpoint& endpoint);
std::string detectedLanguage(const std::string& answer);
// The questions below go to the endpoint without blocking the calling run loop; each
// answer arrives on it, once. The download is the caller's to hold: dropping it
// withdraws the question. Nothing is returned when no download could start; `done` has
// then run already.
// The language of the text, "unknown" when the endpoint cannot say.
std::shared_ptr<BodyDownload> detectLanguageAt(
    const std::string& text, const TranslationEndpoint& endpoint, std::function<void(const std::string&)> done);
// Whether the endpoint's /languages lists a way from one language to another; nothing
// when it has no such list.
std::shared_ptr<BodyDownload> canTranslate(
    const std::string& from, const std::string& to, const TranslationEndpoint& endpoint, std::function<void(std::optional<bool>)> done);
std::optional<bool> languagesAnswerAllows(const platform::Data& answer, const std::string& from, const std::string& to);
// The languages a /languages answer lets a page be translated into from some language,
// straight or through a chain; nothing when the answer is no such list.
std::optional<std::set<std::string>> reachableTargets(const platform::Data& answer);
// The same asked of the endpoint; nothing when it cannot say.
std::shared_ptr<BodyDownload> reachableTargetsAt(
    const TranslationEndpoint& endpoint, std::function<void(std::optional<std::set<std::string>>)> done);
// Whether a target is among them; "zh-CN" is also reached where the list names only "zh".
bool isReachableTarget(const std::set<std::string>& targets, const std::string& code);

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

}
