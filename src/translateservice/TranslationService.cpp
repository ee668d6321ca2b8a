/*
 * Answers the local translation service's HTTP requests. handle checks each request's Host header
 * and bearer secret, then routes by path and method to translate, detect, detectByQuery or
 * languages, and each of these replies once through answerJSON or answerError. translate reads a
 * JSON body and picks the source language, detecting it when asked for "auto". It then finds an
 * installed pair in the catalog and sends the texts through the Apertium pipeline: one plain text
 * goes directly, and any other request goes through translateTexts, which can split a long list
 * into parts run on threads side by side. Every request reads the same secret, catalog, pipeline
 * and port, and none of them changes here.
 */
#include "translateservice/TranslationService.h"

#include "translateservice/BatchMarkup.h"
#include "translateservice/LanguageDetector.h"

#include "utilities/LJSONDataSerializer.h"
#include "utilities/LJSONDeserializer.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/PercentEscape.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

using namespace platform;
using speechservice::HttpRequest;
using speechservice::HttpResponder;

namespace translateservice {

namespace {

// Display names for the codes the languages answer lists.
constexpr std::pair<std::string_view, std::string_view> kLanguageNames[] = {
    { "en", "English" },
    { "es", "Spanish" },
    { "ca", "Catalan" },
    { "gl", "Galician" },
    { "fr", "French" },
    { "pt", "Portuguese" },
    { "it", "Italian" },
    { "oc", "Occitan" },
    { "eo", "Esperanto" },
    { "an", "Aragonese" },
    { "eu", "Basque" },
    { "ro", "Romanian" },
};

std::string languageName(const std::string& code)
{
    for (auto [known, name] : kLanguageNames) {
        if (known == code)
            return std::string(name);
    }
    // A code not in the table, such as "de", comes back unchanged as its own name.
    return code;
}

void answerJSON(HttpResponder& responder, int status, const Value& value)
{
    // If the value cannot be serialized, the reply becomes status 500 with a fixed error body
    // instead of the requested status.
    auto json = LJSONSerializer::serializer()->serializeObject_error(value);
    responder.send(json ? status : 500, "application/json", json ? *json : std::string("{\"error\":\"no answer\"}"));
}

void answerError(HttpResponder& responder, int status, const std::string& message)
{
    answerJSON(responder, status, Value(Dictionary { { "error", Value(message) } }));
}

// The raw body bytes parsed as a JSON dictionary; nothing when they do not parse as one, which
// each caller answers with 400.
std::optional<Dictionary> bodyObject(const HttpRequest& request)
{
    Data data(request.body.begin(), request.body.end());
    return LJSONDeserializer::deserializer()->deserializeAsDictionary_error(data);
}

// Walks the &-separated key=value fields and returns the first value whose key matches exactly. A
// field with no '=' is skipped, and a missing key gives an empty string. For "v=1.0&q=hola" and
// key "q", "v=1.0" is passed over and "hola" is returned.
std::string queryValue(std::string_view query, std::string_view key)
{
    while (!query.empty()) {
        std::size_t end = query.find('&');
        std::string_view field = query.substr(0, end);
        // The last field has no '&' after it, so the remainder becomes empty and the loop ends
        // after that field.
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        std::size_t equals = field.find('=');
        if (field.substr(0, equals) != key || equals == std::string_view::npos)
            continue;
        // Bytes that are not UTF-8 are still a text to detect, not an error.
        std::string raw(field.substr(equals + 1));
        if (auto value = unescapeForm(raw))
            return *value;
        return raw;
    }
    return {};
}

// Confidence is scaled by 100 so /detect and translate report a percent; detectByQuery reports
// detected.confidence unscaled.
Value detectionEntry(const DetectedLanguage& detected)
{
    return Value(Dictionary { { "language", Value(detected.language) }, { "confidence", Value(detected.confidence * 100) } });
}

// The texts of the request's "q", one string or a list of at most `most` strings, added to
// `texts`; the reason when "q" is neither.
std::optional<std::string> readTextsToTranslate(const Value& q, std::size_t most, std::vector<std::string>& texts)
{
    // A single string is not counted against `most`; only lists are bounded to 1..most texts.
    if (q.isString()) {
        texts.push_back(sanitizedText(q.asString()));
        return std::nullopt;
    }
    if (!q.isArray() || q.asArray().empty() || q.asArray().size() > most)
        return format("the request must hold a text or a list of 1 to %d texts", int(most));
    // A non-string element stops reading with `texts` already partly filled; the caller discards
    // them by answering the error.
    for (const Value& text : q.asArray()) {
        if (!text.isString())
            return std::string("every text to translate must be a string");
        texts.push_back(sanitizedText(text.asString()));
    }
    return std::nullopt;
}

}

TranslationService::TranslationService(std::string secret, PairCatalog catalog, ApertiumPipeline pipeline)
    : m_secret(std::move(secret)),
      m_catalog(std::move(catalog)),
      m_pipeline(std::move(pipeline))
{
}

bool TranslationService::isAllowed(const HttpRequest& request) const
{
    auto host = request.headers.find("host");
    const std::string port = std::to_string(m_port.load());
    if (host == request.headers.end() || (host->second != "127.0.0.1:" + port && host->second != "localhost:" + port))
        return false;
    auto authorization = request.headers.find("authorization");
    if (authorization == request.headers.end() || !authorization->second.starts_with("Bearer "))
        return false;
    // Skips the 7 bytes of "Bearer ". The length check comes first because CRYPTO_memcmp compares
    // a fixed count, and its running time does not depend on where the bytes differ.
    std::string_view given = std::string_view(authorization->second).substr(7);
    return given.size() == m_secret.size() && CRYPTO_memcmp(given.data(), m_secret.data(), m_secret.size()) == 0;
}

void TranslationService::handle(const HttpRequest& request, HttpResponder& responder) const
{
    // Authorization is checked before routing, so a caller without the secret gets 403 even for an
    // unknown path.
    if (!isAllowed(request)) {
        answerError(responder, 403, "this service answers only the application that started it");
        return;
    }
    const bool isPost = request.method == "POST";
    const bool isGet = request.method == "GET";
    // /languages alone takes both GET and POST. A known path asked with a method it does not take
    // gets 405, and any other path gets 404.
    if (request.path == "/translate" && isPost)
        translate(request, responder);
    else if (request.path == "/detect" && isPost)
        detect(request, responder);
    else if (request.path == "/languages" && (isGet || isPost))
        languages(responder);
    else if (request.path == "/ajax/services/language/detect" && isGet)
        detectByQuery(request, responder);
    else if (request.path == "/translate" || request.path == "/detect" || request.path == "/languages"
        || request.path == "/ajax/services/language/detect")
        answerError(responder, 405, format("%@ does not answer %@", request.path, request.method));
    else
        answerError(responder, 404, format("no such service: %@", request.path));
}

void TranslationService::translate(const HttpRequest& request, HttpResponder& responder) const
{
    const auto body = bodyObject(request);
    if (!body) {
        answerError(responder, 400, "the request is not a JSON object");
        return;
    }
    // Fields missing from the body read as non-string values. "source" then defaults to "auto" and
    // "format" to "text".
    const Value& q = (*body)["q"];
    const Value& targetValue = (*body)["target"];
    std::string sourceCode = (*body)["source"].isString() ? (*body)["source"].asString() : std::string("auto");
    std::string formatName = (*body)["format"].isString() ? (*body)["format"].asString() : std::string("text");
    if (!targetValue.isString() || targetValue.asString().empty()) {
        answerError(responder, 400, "the request names no target language");
        return;
    }
    if (formatName != "text" && formatName != "html") {
        answerError(responder, 400, format("unknown format: %@", formatName));
        return;
    }
    std::vector<std::string> texts;
    // Whether translatedText is one string or a list follows the shape of q, recorded before the
    // texts are read.
    const bool single = q.isString();
    if (auto problem = readTextsToTranslate(q, kMaxTexts, texts)) {
        answerError(responder, 400, *problem);
        return;
    }

    std::string target = normalizedLanguage(targetValue.asString());
    Dictionary answer;
    std::string source = normalizedLanguage(sourceCode);
    // All texts are joined with line breaks and detected once, so a list gets a single source
    // language.
    if (sourceCode.empty() || sourceCode == "auto") {
        std::string all;
        for (const auto& text : texts)
            all += text + "\n";
        DetectedLanguage detected = detectLanguage(all);
        // Too little text to tell is taken as English, the language most pages start from.
        source = detected.language == "unknown" ? std::string("en") : normalizedLanguage(detected.language);
        answer.emplace("detectedLanguage", detectionEntry(detected));
    }

    std::vector<std::string> translated;
    // Both codes have gone through normalizedLanguage. When they are equal, the sanitized texts
    // are returned as they are and no pipeline runs.
    if (source == target) {
        translated = texts;
    } else {
        const LanguagePair* pair = m_catalog.find(source, target);
        if (!pair) {
            // The extra note appears only when the catalog knows no pair reaching the target at
            // all, which tells that case apart from a missing source.
            std::string known = m_catalog.knows(target) ? std::string() : format(" (no installed pair reaches %@)", target);
            answerError(responder, 400, format("no translation from %@ to %@ is installed%@", source, target, known));
            return;
        }
        // Plain text is escaped for the HTML markup that joins a batch. A single plain text skips
        // the markup and goes through in Text format as it is.
        const bool escape = formatName == "text";
        const bool plain = single && escape;
        auto output
            = plain ? m_pipeline.run(pair->modes, ApertiumFormat::Text, texts[0], kTranslationSeconds) : Result<std::string>(std::string());
        auto pieces = plain ? Result<std::vector<std::string>>(std::vector<std::string>()) : translateTexts(*pair, texts, escape);
        // Only one of the two results was really computed, and the other holds an empty success,
        // so the first failure found is the real one.
        const Error* failure = !output.ok() ? &output.error() : !pieces.ok() ? &pieces.error() : nullptr;
        if (failure) {
            const std::string message = failure->localizedDescription();
            // A message containing "longer", as a time-out's "took longer than" does, maps to 504;
            // any other failure maps to 500.
            answerError(responder, message.find("longer") != std::string::npos ? 504 : 500, message);
            return;
        }
        if (plain) {
            // For the text "Hola", an output of "Hello\n" becomes "Hello"; for "Hola\n", the
            // output keeps its line break.
            std::string text = output.value();
            // The program ends its output with the line break it was given, or one of its own.
            if (!texts[0].ends_with('\n') && text.ends_with('\n'))
                text.pop_back();
            translated.push_back(std::move(text));
        } else {
            translated = std::move(pieces.value());
        }
    }
    if (single) {
        answer.emplace("translatedText", Value(translated[0]));
    } else {
        Array list;
        for (auto& text : translated)
            list.emplace_back(std::move(text));
        answer.emplace("translatedText", Value(std::move(list)));
    }
    answerJSON(responder, 200, Value(std::move(answer)));
}

Result<std::vector<std::string>> TranslationService::translateTexts(
    const LanguagePair& pair, const std::vector<std::string>& texts, bool escape) const
{
    // Parts of about equal size, as many as the pipelines that run side by side, each at
    // least kPartBytes: a short list stays whole.
    std::size_t bytes = 0;
    for (const auto& text : texts)
        bytes += text.size();
    // For example, four texts of 10240 bytes make 40960 bytes, and 40960 / 12288 asks for 3 parts.
    // That count is then capped by the warm pipelines per mode and by the number of texts, and is
    // never below 1.
    const std::size_t parts
        = std::clamp<std::size_t>(bytes / kPartBytes, 1, std::min(ApertiumPipeline::kWarmPipelinesPerMode, texts.size()));
    std::vector<std::pair<std::size_t, std::size_t>> bounds;
    std::size_t first = 0;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        taken += texts[i].size();
        // A part closes once the bytes taken reach its share of the total. With 2 parts and four
        // texts of 10240 bytes, the second text brings taken to 20480, and 20480*2 >= 40960*1, so
        // texts 0 and 1 form the first part; the last part always takes the rest.
        if (bounds.size() + 1 < parts && taken * parts >= bytes * (bounds.size() + 1)) {
            bounds.emplace_back(first, i + 1);
            first = i + 1;
        }
    }
    bounds.emplace_back(first, texts.size());

    // Each thread writes only its own slot, so results needs no lock; every slot starts as an
    // empty success.
    std::vector<Result<std::vector<std::string>>> results(bounds.size(), Result<std::vector<std::string>>(std::vector<std::string>()));
    auto translatePart = [&](std::size_t part) {
        const auto [begin, end] = bounds[part];
        const std::vector<std::string> some(texts.begin() + std::ptrdiff_t(begin), texts.begin() + std::ptrdiff_t(end));
        // Each part is joined into one HTML stream and split back by its count of texts. A split
        // that fails becomes an error for the whole request.
        auto output = m_pipeline.run(pair.modes, ApertiumFormat::HTML, joinedForTranslation(some, escape), kTranslationSeconds);
        if (!output.ok()) {
            results[part] = output.error();
            return;
        }
        auto pieces = splitTranslation(output.value(), some.size(), escape);
        results[part] = pieces
            ? Result<std::vector<std::string>>(std::move(*pieces))
            : Result<std::vector<std::string>>(Error::withDescription("the translation lost the bounds between the texts"));
    };
    std::vector<std::thread> others;
    // Parts after the first run on new threads while the calling thread takes part 0. All threads
    // are joined before any result is read, because translatePart refers to locals of this call.
    for (std::size_t part = 1; part < bounds.size(); ++part)
        others.emplace_back(translatePart, part);
    translatePart(0);
    for (auto& other : others)
        other.join();
    std::vector<std::string> translated;
    translated.reserve(texts.size());
    // Pieces are gathered in part order, which keeps the texts in order. The first failed part's
    // error is returned and the rest are discarded.
    for (auto& result : results) {
        if (!result.ok())
            return result.error();
        for (auto& text : result.value())
            translated.push_back(std::move(text));
    }
    return translated;
}

void TranslationService::detect(const HttpRequest& request, HttpResponder& responder) const
{
    const auto body = bodyObject(request);
    // Only a string q is accepted here; unlike translate, a list is refused.
    if (!body || !(*body)["q"].isString()) {
        answerError(responder, 400, "the request must hold the text to detect as \"q\"");
        return;
    }
    answerJSON(responder, 200, Value(Array { detectionEntry(detectLanguage((*body)["q"].asString())) }));
}

void TranslationService::detectByQuery(const HttpRequest& request, HttpResponder& responder) const
{
    // A missing q detects an empty string instead of answering an error, and this answer always
    // carries responseStatus 200.
    DetectedLanguage detected = detectLanguage(queryValue(request.query, "q"));
    Dictionary data {
        { "language", Value(detected.language == "unknown" ? std::string("unknown") : detected.language) },
        { "isReliable", Value(detected.reliable) },
        { "confidence", Value(detected.confidence) },
    };
    answerJSON(responder, 200,
        Value(Dictionary { { "responseData", Value(std::move(data)) }, { "responseDetails", Value() }, { "responseStatus", Value(200) } }));
}

void TranslationService::languages(HttpResponder& responder) const
{
    Array list;
    // For each catalog language, lists every pair starting from it as a target. For a pair with a
    // via language, records that language keyed by the target. A language with no outgoing pair
    // gets empty targets and via.
    for (const auto& language : m_catalog.languages()) {
        Array targets;
        Dictionary via;
        for (const auto& pair : m_catalog.pairs()) {
            if (pair.source != language)
                continue;
            targets.emplace_back(pair.target);
            if (!pair.via.empty())
                via.emplace(pair.target, Value(pair.via));
        }
        list.emplace_back(Dictionary { { "code", Value(language) }, { "name", Value(languageName(language)) },
            { "targets", Value(std::move(targets)) }, { "via", Value(std::move(via)) } });
    }
    answerJSON(responder, 200, Value(std::move(list)));
}

}
