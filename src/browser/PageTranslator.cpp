#include "browser/PageTranslator.h"

#include "browser/BodyDownload.h"
#include "browser/PageTranslation.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr std::size_t kMaxBatchAnswerBytes = 1024 * 1024;
constexpr const char* kBatchTooLongNotice = "This page (or part of it) is too long to translate; that part stays as it is.";

}

PageTranslator::PageTranslator(Screen screen) : m_screen(std::move(screen))
{
}

std::vector<std::shared_ptr<BodyDownload>>* PageTranslator::batches(int pane)
{
    return pane >= 1 && pane <= 3 ? &m_batches[static_cast<std::size_t>(pane - 1)] : nullptr;
}

void PageTranslator::cancelBatches(int pane)
{
    auto* running = batches(pane);
    if (!running)
        return;
    for (auto& download : *running)
        download->cancel();
    running->clear();
}

bool PageTranslator::hasBatchesUnderWay(int pane) const
{
    return pane >= 1 && pane <= 3 && !m_batches[static_cast<std::size_t>(pane - 1)].empty();
}

void PageTranslator::deliver(
    int pane, const std::weak_ptr<WebView>& page, long long id, const std::optional<std::vector<std::string>>& texts)
{
    auto web = page.lock();
    if (!web || !m_screen.paneShows(pane, *web))
        return;
    if (!texts)
        log("The translation service gave no translation for part of the page.");
    web->stringByEvaluatingJavaScriptFromString(browser::deliveryScript(id, texts));
}

void PageTranslator::translateBatch(int pane, const std::shared_ptr<WebView>& page, const std::string& message)
{
    if (!batches(pane))
        return;
    std::weak_ptr<PageTranslator> weak = weak_from_this();
    std::weak_ptr<WebView> asking = page;
    auto batch = browser::parseTranslationBatch(message);
    if (!batch) {
        // A batch too large to take (or a page the plug-in refused whole) is answered at
        // once, so the page stops waiting for it.
        if (auto id = browser::translationBatchId(message))
            deliver(pane, asking, *id, std::nullopt);
        m_screen.notify(pane, kBatchTooLongNotice);
        return;
    }

    auto finished = std::make_shared<std::weak_ptr<BodyDownload>>();
    browser::whenTranslationServiceReady(browser::TranslationRole::Translate,
        [weak, pane, asking, batch = *batch, finished](const Result<browser::TranslationEndpoint>& endpoint) {
            auto self = weak.lock();
            if (!self)
                return;
            auto request = endpoint.ok() ? browser::translationRequest(batch, endpoint.value()) : std::nullopt;
            std::shared_ptr<BodyDownload> download;
            if (request) {
                download = BodyDownload::start(*request, kMaxBatchAnswerBytes,
                    [weak, pane, asking, expected = batch.texts.size(), finished, id = batch.id](std::optional<Data> body) {
                        auto self = weak.lock();
                        if (!self)
                            return;
                        auto done = finished->lock();
                        auto& running = *self->batches(pane);
                        running.erase(std::remove(running.begin(), running.end(), done), running.end());
                        if (!body && done) {
                            if (auto reason = browser::serviceErrorMessage(done->refusal()))
                                self->m_screen.notify(pane, *reason);
                        }
                        self->deliver(pane, asking, id, body ? browser::translatedTexts(*body, expected) : std::nullopt);
                    });
                *finished = download;
            }
            if (!download) {
                if (!endpoint.ok())
                    self->m_screen.notify(pane, endpoint.error().localizedDescription());
                self->deliver(pane, asking, batch.id, std::nullopt);
                return;
            }
            self->batches(pane)->push_back(download);
        });
}

void PageTranslator::refreshTranslationTargets()
{
    if (browser::translationHost().empty() || m_askingTargets)
        return;
    m_askingTargets = true;
    std::weak_ptr<PageTranslator> weak = weak_from_this();
    browser::whenTranslationServiceReady(browser::TranslationRole::Translate, [weak](const Result<browser::TranslationEndpoint>& endpoint) {
        auto self = weak.lock();
        if (!self)
            return;
        const bool known = self->m_targets && endpoint.ok() && self->m_targetsSource == endpoint.value().base;
        if (!endpoint.ok() || known) {
            self->m_askingTargets = false;
            return;
        }
        self->m_targetsDownload = browser::reachableTargetsAt(
            endpoint.value(), [weak, base = endpoint.value().base](std::optional<std::set<std::string>> targets) {
                auto self = weak.lock();
                if (!self)
                    return;
                self->m_askingTargets = false;
                self->m_targets = std::move(targets);
                self->m_targetsSource = self->m_targets ? base : std::string();
                self->m_screen.targetsLearnt();
            });
    });
}

void PageTranslator::forgetTranslationTargets()
{
    m_targets.reset();
    m_targetsSource.clear();
}

void PageTranslator::ask(
    std::function<std::shared_ptr<BodyDownload>(const browser::TranslationEndpoint&)> question, std::function<void()> unanswered)
{
    std::weak_ptr<PageTranslator> weak = weak_from_this();
    browser::whenTranslationServiceReady(
        browser::TranslationRole::Detect, [weak, question, unanswered](const Result<browser::TranslationEndpoint>& endpoint) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!endpoint.ok()) {
                unanswered();
                return;
            }
            auto& questions = self->m_questions;
            questions.erase(std::remove_if(questions.begin(), questions.end(), [](const auto& download) { return !download->isRunning(); }),
                questions.end());
            if (auto download = question(endpoint.value()))
                questions.push_back(std::move(download));
        });
}

void PageTranslator::detectLanguage(const std::string& text, std::function<void(const std::string&)> done)
{
    ask([text, done](const browser::TranslationEndpoint& endpoint) { return browser::detectLanguageAt(text, endpoint, done); },
        [done] { done("unknown"); });
}

void PageTranslator::canTranslate(const std::string& from, const std::string& to, std::function<void(std::optional<bool>)> done)
{
    ask([from, to, done](const browser::TranslationEndpoint& endpoint) { return browser::canTranslate(from, to, endpoint, done); },
        [done] { done(std::nullopt); });
}
