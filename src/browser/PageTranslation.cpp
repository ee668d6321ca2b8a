/*
 * Builds the requests, scripts and parsers that carry page translation between the in-page plug-in
 * and a translation service. A batch message from the page is checked and parsed into a
 * TranslationBatch. translationRequest turns it into a POST to an endpoint found through
 * translationHost and the settings, translatedTexts reads the answer, and deliveryScript hands the
 * answer back to the page. Language detection and the /languages questions run as BodyDownloads
 * whose callbacks get the answer or nothing. The document-translation helpers choose the page
 * shown for a target, and script the application's own page when no page host is set.
 */
#include "browser/PageTranslation.h"
#include "browser/BodyDownload.h"
#include "browser/WebViewAdditions.h"

#include "utilities/LJSONDataSerializer.h"
#include "utilities/LJSONDeserializer.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/unistr.h>

using namespace platform;

namespace browser {

namespace {

// Matched byte for byte at the message's start, so a message beginning `{"tr146": 5` with a space
// after the colon is not a batch.
constexpr std::string_view kBatchMarker = "{\"tr146\":";
constexpr double kTranslationTimeout = 30;
constexpr double kMinimumConfidence = 0.1;
// A detection or language-list answer is a few kilobytes; a megabyte is no answer of ours.
constexpr std::size_t kMaxServiceAnswerBytes = 1024 * 1024;

// Only the exact value "http" is kept; anything else, "HTTP" included, gives https.
std::string serviceScheme()
{
    std::string scheme = Settings::string("translate.scheme", "https");
    return scheme == "http" ? scheme : std::string("https");
}

std::optional<net::URL> serviceURL(const std::string& host, const std::string& pathAndQuery)
{
    // An unset host gives no address at all, rather than one with an empty host.
    if (host.empty())
        return std::nullopt;
    return net::URL::parse(serviceScheme() + "://" + host + pathAndQuery);
}

std::optional<TranslationEndpoint> configuredEndpoint(const std::string& host)
{
    // The local service has no fixed address here; its endpoint comes from LocalTranslationService
    // once it runs.
    if (host.empty() || host == LocalTranslationService::kHostSettingValue)
        return std::nullopt;
    // The base ends at the host, and request paths such as "/translate" are appended to it. The
    // key is read from translate.key.
    return TranslationEndpoint { serviceScheme() + "://" + host, {}, Settings::string("translate.key") };
}

void authorize(net::URLRequest& request, const TranslationEndpoint& endpoint)
{
    // An endpoint without a bearer token sends no Authorization header.
    if (!endpoint.bearer.empty())
        request.setValueForHTTPHeaderField("Bearer " + endpoint.bearer, "Authorization");
}

Data dataOf(std::string_view text)
{
    return Data(text.begin(), text.end());
}

}

std::string translateCall(int command, const std::string& target)
{
    const char* tabs = command > 3 ? "\t\t\t\t\t\t\t\t" : "\t\t\t\t\t\t\t";
    // The command number goes into the completion address, so the finished report names which call
    // ended.
    return format("%s   $('body').translate('','%@', function(){ window.location='lumorande://translationFinished=%d'; } );%s   ", tabs,
        target, command, tabs);
}

std::string translateCallInPage(int command, const std::string& target)
{
    // The call's `window` is the plug-in's stand-in, whose location posts the completion.
    std::string literal = scriptStringLiteral(target);
    // Strips the literal's outer quotes so that its escaped body sits inside the quotes the call
    // already puts around the target.
    return "(function (window) {" + translateCall(command, literal.substr(1, literal.size() - 2)) + "})(tr146.window);";
}

bool isTranslationBatchMessage(std::string_view message)
{
    return message.starts_with(kBatchMarker);
}

std::optional<long long> translationBatchId(std::string_view message)
{
    if (!isTranslationBatchMessage(message))
        return std::nullopt;
    message.remove_prefix(kBatchMarker.size());
    long long id = 0;
    std::size_t digits = 0;
    // At most 15 digits are read, so `id` stays far inside long long. Example: `{"tr146":42,...`
    // reads 4, then 2, and stops at the comma with 42.
    for (; digits < message.size() && digits < 15 && message[digits] >= '0' && message[digits] <= '9'; ++digits)
        id = id * 10 + (message[digits] - '0');
    // No id is given for no digit, for a message that ends right after the digits, or for a
    // sixteenth digit, which is neither ',' nor '}'.
    if (digits == 0 || digits >= message.size() || (message[digits] != ',' && message[digits] != '}'))
        return std::nullopt;
    return id;
}

std::string onceInPage(const std::string& jQuery, const std::string& plugIn)
{
    return "if (typeof window.jQuery === 'undefined') {\n" + jQuery + "\n}\nif (!window.jQuery.fn.translate) {\n" + plugIn + "\n}\n''";
}

std::optional<TranslationBatch> parseTranslationBatch(std::string_view message)
{
    // The size bound is checked before the JSON is parsed, so an oversized message costs no parse.
    if (!isTranslationBatchMessage(message) || message.size() > kMaxBatchBytes)
        return std::nullopt;
    const auto object = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(dataOf(message));
    if (!object)
        return std::nullopt;
    const Value& id = (*object)["tr146"];
    const Value& target = (*object)["target"];
    const Value& texts = (*object)["q"];
    const Value& format = (*object)["format"];
    // An absent format is allowed and keeps the batch's default "text"; any value other than
    // "text" or "html" rejects the batch.
    if (!format.isNull() && !(format.isString() && (format.asString() == "text" || format.asString() == "html")))
        return std::nullopt;
    // The id must be a non-boolean number without a fraction: 7 passes, while 7.5 fails because
    // its integer reading differs from its real value.
    if (!id.isNumber() || id.isBool() || id.toReal() != static_cast<double>(id.toInteger()) || !target.isString()
        || target.asString().empty() || !texts.isArray() || texts.asArray().empty() || texts.asArray().size() > kMaxBatchTexts)
        return std::nullopt;
    TranslationBatch batch;
    batch.id = id.toInteger();
    batch.target = target.asString();
    if (format.isString())
        batch.format = format.asString();
    // One non-string text rejects the whole batch, so the texts always line up one for one with
    // what the page sent.
    for (const Value& text : texts.asArray()) {
        if (!text.isString())
            return std::nullopt;
        batch.texts.push_back(text.asString());
    }
    return batch;
}

std::string translationHost(TranslationRole role)
{
    // Only detection has a host setting of its own; an empty detect_host falls back to
    // translate.host, which every translate request uses.
    std::string host = role == TranslationRole::Detect ? Settings::string("translate.detect_host") : std::string();
    return host.empty() ? Settings::string("translate.host") : host;
}

void whenTranslationServiceReady(TranslationRole role, std::function<void(const Result<TranslationEndpoint>&)> ready)
{
    std::string host = translationHost(role);
    // The local service may still be starting, so it decides when `ready` runs.
    if (host == LocalTranslationService::kHostSettingValue) {
        LocalTranslationService::shared().whenReady(std::move(ready));
        return;
    }
    auto endpoint = configuredEndpoint(host);
    // Posted even when the endpoint is already known, so `ready` runs on a later turn of the main
    // loop and never inside this call.
    RunLoop::main()->post([ready = std::move(ready), endpoint] {
        if (endpoint)
            ready(*endpoint);
        else
            ready(Error::withDescription(kNoServiceNotice));
    });
}

std::optional<TranslationEndpoint> currentTranslationEndpoint(TranslationRole role)
{
    std::string host = translationHost(role);
    // Makes the same host choice as whenTranslationServiceReady, but answers at once and waits for
    // no start.
    if (host == LocalTranslationService::kHostSettingValue)
        return LocalTranslationService::shared().endpoint();
    return configuredEndpoint(host);
}

std::optional<std::string> serviceErrorMessage(const Data& answer)
{
    const auto object = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(answer);
    // A non-JSON answer and an error field that is not a string both give nothing.
    if (!object || !(*object)["error"].isString())
        return std::nullopt;
    return (*object)["error"].asString();
}

std::string languageName(const std::string& code)
{
    if (code.empty())
        return code;
    icu::UnicodeString name;
    // The name is given in English whatever the device's locale, because the English locale is
    // passed as the display locale.
    icu::Locale::createFromName(code.c_str()).getDisplayLanguage(icu::Locale("en", "US"), name);
    std::string text;
    name.toUTF8String(text);
    // A code the library knows no name for comes back as it went in.
    return text.empty() ? code : text;
}

std::optional<net::URLRequest> translationRequest(const TranslationBatch& batch, const TranslationEndpoint& endpoint)
{
    auto url = net::URL::parse(endpoint.base + "/translate");
    if (!url)
        return std::nullopt;
    Array texts;
    for (const auto& text : batch.texts)
        texts.emplace_back(text);
    // Source "auto" is sent for every batch, and the format carries the batch's "text" or "html".
    Dictionary body { { "q", Value(std::move(texts)) }, { "source", Value("auto") }, { "target", Value(batch.target) },
        { "format", Value(batch.format) } };
    // The key goes into the body only when one is set; an empty key sends no field.
    if (!endpoint.apiKey.empty())
        body.emplace("api_key", Value(endpoint.apiKey));
    auto json = LJSONSerializer::serializer()->serializeObject_error(Value(std::move(body)));
    if (!json)
        return std::nullopt;
    net::URLRequest request(*url);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    request.setHTTPBody(dataOf(*json));
    request.setTimeoutInterval(kTranslationTimeout);
    // Cookies are neither sent nor stored with these requests.
    request.setHTTPShouldHandleCookies(false);
    authorize(request, endpoint);
    return request;
}

std::optional<std::vector<std::string>> translatedTexts(const Data& answer, std::size_t expected)
{
    const auto object = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(answer);
    if (!object)
        return std::nullopt;
    const Value& translated = (*object)["translatedText"];
    std::vector<std::string> texts;
    // A bare string is taken as the answer only when exactly one text was asked for.
    if (translated.isString() && expected == 1) {
        texts.push_back(translated.asString());
        return texts;
    }
    // A count mismatch would put translations in the wrong places on the page, so it fails the
    // whole batch.
    if (!translated.isArray() || translated.asArray().size() != expected)
        return std::nullopt;
    for (const Value& text : translated.asArray()) {
        if (!text.isString())
            return std::nullopt;
        texts.push_back(text.asString());
    }
    return texts;
}

std::string deliveryScript(long long id, const std::optional<std::vector<std::string>>& texts)
{
    // "null" tells the plug-in the batch failed. Example: id 7 with the texts a and b gives
    // tr146.deliver(7, ["a","b"]).
    std::string list = "null";
    if (texts) {
        list = "[";
        for (std::size_t i = 0; i < texts->size(); ++i)
            list += (i ? "," : "") + scriptStringLiteral((*texts)[i]);
        list += "]";
    }
    // Guarded so that a page without the plug-in ignores the delivery.
    return "if (window.tr146) tr146.deliver(" + std::to_string(id) + ", " + list + "); ''";
}

std::optional<net::URLRequest> languageDetectionRequest(const std::string& text, const TranslationEndpoint& endpoint)
{
    // The text travels in the query, escaped as one component, so a long text makes a long
    // address.
    auto url = net::URL::parse(endpoint.base + "/ajax/services/language/detect?v=1.0&q=" + escapeComponent(text));
    if (!url)
        return std::nullopt;
    net::URLRequest request(*url);
    request.setTimeoutInterval(kTranslationTimeout);
    request.setHTTPShouldHandleCookies(false);
    authorize(request, endpoint);
    return request;
}

std::string detectedLanguage(const std::string& answer)
{
    const auto object = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(dataOf(answer));
    if (!object)
        return "unknown";
    const Value& data = (*object)["responseData"];
    if (!data.isDictionary())
        return "unknown";
    const Value& confidence = data["confidence"];
    // The confidence as a single-precision number, as the detection service's clients read it.
    float level = confidence.isString() ? std::strtof(confidence.asString().c_str(), nullptr) : static_cast<float>(confidence.toReal());
    // A guess below 0.1 is discarded. Example: the confidence "0.05" parses to 0.05f and gives
    // "unknown".
    if (level < static_cast<float>(kMinimumConfidence))
        return "unknown";
    const Value& language = data["language"];
    // A language that is not a string goes through toString, with "unknown" as its fallback.
    return language.isString() ? language.asString() : language.toString("unknown");
}

std::shared_ptr<BodyDownload> detectLanguageAt(
    const std::string& text, const TranslationEndpoint& endpoint, std::function<void(const std::string&)> done)
{
    auto request = languageDetectionRequest(text, endpoint);
    auto download = request ? BodyDownload::start(*request, kMaxServiceAnswerBytes,
                        [done](std::optional<Data> body) {
                            // A failed download gives "unknown" just as an unreadable answer does,
                            // so callers see one value for every failure.
                            done(body ? detectedLanguage(std::string(body->begin(), body->end())) : std::string("unknown"));
                        })
                            : nullptr;
    // When no request or download could be made, `done` runs here before the return.
    if (!download)
        done("unknown");
    return download;
}

std::optional<bool> languagesAnswerAllows(const Data& answer, const std::string& from, const std::string& to)
{
    auto list = LJSONDeserializer::deserializer()->deserializeAsArray_error(answer);
    if (!list)
        return std::nullopt;
    // "zh-CN" is asked of the service as it stands, but a list may name only "zh".
    const std::string shortTo = to.substr(0, to.find('-'));
    for (const Value& language : *list) {
        // Entries that are not dictionaries, name another source or lack a targets array are
        // skipped.
        if (!language.isDictionary() || language["code"].toString() != from || !language["targets"].isArray())
            continue;
        for (const Value& target : language["targets"].asArray()) {
            if (target.isString() && (target.asString() == to || target.asString() == shortTo))
                return true;
        }
        // The first entry for `from` decides: if its targets lack `to`, the answer is false
        // without looking at later entries.
        return false;
    }
    // A list that never names `from` allows nothing; only an unreadable answer gives nothing at
    // all.
    return false;
}

std::optional<std::set<std::string>> reachableTargets(const Data& answer)
{
    auto list = LJSONDeserializer::deserializer()->deserializeAsArray_error(answer);
    if (!list)
        return std::nullopt;
    std::set<std::string> targets;
    // The targets of every source are gathered into one set, whatever language the page is in.
    for (const Value& language : *list) {
        if (!language.isDictionary() || !language["targets"].isArray())
            continue;
        for (const Value& target : language["targets"].asArray()) {
            if (target.isString())
                targets.insert(target.asString());
        }
    }
    return targets;
}

bool isReachableTarget(const std::set<std::string>& targets, const std::string& code)
{
    // Uses the same prefix rule as languagesAnswerAllows, so "zh-CN" also matches "zh".
    return targets.contains(code) || targets.contains(code.substr(0, code.find('-')));
}

namespace {

// Shared by canTranslate and reachableTargetsAt: it fetches /languages and hands the raw body, or
// nothing, to `done`.
std::shared_ptr<BodyDownload> languagesAnswerAt(const TranslationEndpoint& endpoint, std::function<void(std::optional<Data>)> done)
{
    auto url = net::URL::parse(endpoint.base + "/languages");
    std::shared_ptr<BodyDownload> download;
    if (url) {
        net::URLRequest request(*url);
        request.setTimeoutInterval(kTranslationTimeout);
        request.setHTTPShouldHandleCookies(false);
        authorize(request, endpoint);
        download = BodyDownload::start(request, kMaxServiceAnswerBytes, done);
    }
    // A bad address or a download that could not start reports nothing at once, so `done` still
    // runs.
    if (!download)
        done(std::nullopt);
    return download;
}

}

std::shared_ptr<BodyDownload> reachableTargetsAt(
    const TranslationEndpoint& endpoint, std::function<void(std::optional<std::set<std::string>>)> done)
{
    return languagesAnswerAt(endpoint, [done](std::optional<Data> answer) { done(answer ? reachableTargets(*answer) : std::nullopt); });
}

std::shared_ptr<BodyDownload> canTranslate(
    const std::string& from, const std::string& to, const TranslationEndpoint& endpoint, std::function<void(std::optional<bool>)> done)
{
    return languagesAnswerAt(
        endpoint, [from, to, done](std::optional<Data> answer) { done(answer ? languagesAnswerAllows(*answer, from, to) : std::nullopt); });
}

std::optional<net::URL> documentTranslationURL(const std::string& target)
{
    // For the target "de" this gives /translate_t?text=...&sl=auto&tl=de, with the placeholder
    // text and the target escaped.
    const std::string pathAndQuery = "/translate_t?text=" + escapeComponent("Translating...") + "&sl=auto&tl=" + escapeComponent(target);
    // A configured page host comes before every other choice.
    if (auto pageHost = Settings::string("translate.page_host"); !pageHost.empty())
        return serviceURL(pageHost, pathAndQuery);
    // Without a translation service the own page could translate nothing, so no address is given.
    if (translationHost().empty())
        return std::nullopt;
    // The host "bundle" and the path "/translate_t" are what isOwnTranslationPage matches.
    return net::URL::parse(std::string(kOwnPageScheme) + "://bundle" + pathAndQuery);
}

bool isOwnTranslationPage(const net::URL& url)
{
    // All three parts must match. The query is not checked, so the own page is recognised whatever
    // its target.
    return url.scheme() == kOwnPageScheme && url.host() == "bundle" && url.path() == "/translate_t";
}

std::string ownTranslationPageHTML()
{
    auto path = Bundle::main().pathForResource("translate_t", "html");
    if (!path)
        return {};
    auto html = FileManager::readText(*path);
    // A missing resource and a failed read both give an empty page.
    return html.ok() ? html.value() : std::string();
}

// The dataset flag keeps a second run of this script from adding a second listener. Each press
// copies the source box into the result before translating it, and the target goes in as a script
// literal.
std::string ownPageSubmitBinding(const std::string& target)
{
    // Runs in the view's script world, as the plug-in does; pressing the control again
    // translates the source box afresh.
    return "(function () { var submit = document.getElementById('gt-submit'); if (!submit || submit.dataset.bound) return;"
           " submit.dataset.bound = '1'; submit.addEventListener('click', function () {"
           " var result = document.getElementById('result'); result.textContent = document.getElementById('source').value;"
           " (function (window) { $('#result').translate('', "
        + scriptStringLiteral(target)
        + ", function () {"
          " window.location = 'lumorande://translationFinished=3'; }); })(tr146.window); }); })();";
}

// The document is written as a script literal, so quotes or line breaks in it cannot end the
// string.
std::string sourceBoxScript(const std::string& document)
{
    return "document.getElementById('source').value =" + scriptStringLiteral(document) + ";";
}

}
