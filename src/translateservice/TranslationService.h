#pragma once

// TranslationService: the requests of the local translation service.
//
//   POST /translate   {"q": text or [texts], "source": code or "auto", "target": code,
//                      "format": "text" or "html"}  ->  {"translatedText": ...}
//   POST /detect      {"q": text}  ->  [{"language": code, "confidence": percent}]
//   GET  /languages   ->  [{"code", "name", "targets": [...], "via": {target: hub}}]
//   GET  /ajax/services/language/detect?v=1.0&q=<text>
//                     ->  {"responseData": {"language", "isReliable", "confidence"}, ...}
//
// Every request must come to the service's own address (its Host header names it, so a
// page elsewhere cannot reach the service through a name that resolves to loopback) and
// carry the secret the application handed over, as "Authorization: Bearer <secret>".
// Errors answer {"error": text} with a 4xx or 5xx status.

#include "translateservice/ApertiumPipeline.h"
#include "translateservice/PairCatalog.h"

#include "speechservice/HttpServer.h"

#include <atomic>
#include <string>
#include <vector>

namespace translateservice {

class TranslationService {
public:
    // A whole page's batch from the application (up to 2000 texts) in one request.
    static constexpr std::size_t kMaxTexts = 2000;
    static constexpr double kTranslationSeconds = 25;
    // Texts of more bytes than this are cut into parts translated at the same time.
    static constexpr std::size_t kPartBytes = 12 * 1024;

    TranslationService(std::string secret, PairCatalog catalog, ApertiumPipeline pipeline);

    void setPort(int port) { m_port = port; }
    void handle(const speechservice::HttpRequest& request, speechservice::HttpResponder& responder) const;

private:
    bool isAllowed(const speechservice::HttpRequest& request) const;
    void translate(const speechservice::HttpRequest& request, speechservice::HttpResponder& responder) const;
    void detect(const speechservice::HttpRequest& request, speechservice::HttpResponder& responder) const;
    void detectByQuery(const speechservice::HttpRequest& request, speechservice::HttpResponder& responder) const;
    void languages(speechservice::HttpResponder& responder) const;
    // The texts through the pair's modes in HTML, a long list in parts side by side.
    platform::Result<std::vector<std::string>> translateTexts(
        const LanguagePair& pair, const std::vector<std::string>& texts, bool escape) const;

    std::string m_secret;
    PairCatalog m_catalog;
    ApertiumPipeline m_pipeline;
    std::atomic<int> m_port { 0 };
};

}
