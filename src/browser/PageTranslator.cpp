/*
 * Translates the pages of three panes. It puts jQuery and a translation plug-in into a pane's page
 * and then a translate call. The plug-in sends its text back in batches, and each batch is
 * downloaded from the translation service and written back into the page only while the pane still
 * shows that page. Document translation opens a translation page in pane 3, waits for it to load
 * and then types the document into it. When a pane's page finishes loading, the detection service
 * is asked its language and then whether it can be translated, and the answer is recorded in
 * per-pane marks. The per-pane marks and batches live in arrays indexed by pane minus one, and the
 * deferred callbacks mostly hold a weak pointer, so the translator must be owned by a shared_ptr
 * or that deferred work never runs.
 */
#include "browser/PageTranslator.h"

#include "browser/EveryPaneObserved.h"

#include "browser/BodyDownload.h"
#include "browser/InPageScripts.h"
#include "browser/LocalTranslationService.h"
#include "browser/PageCommandGate.h"
#include "browser/PageTranslation.h"
#include "browser/PaneControls.h"
#include "browser/PaneState.h"
#include "browser/WebViewAdditions.h"
#include "utilities/FlattenHTML.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

namespace {

// Cap on the size of one batch's answer body, handed to BodyDownload::start: 1024 * 1024 is
// 1,048,576 bytes.
constexpr std::size_t kMaxBatchAnswerBytes = 1024 * 1024;
constexpr const char* kBatchTooLongNotice = "This page (or part of it) is too long to translate; that part stays as it is.";
constexpr const char* kNoScriptNotice = "Translation needs jQuery: install libjs-jquery or set translate.jquery_path in the settings.";
constexpr const char* kAlertNoticeTitle = "Tellora Alert";
constexpr double kTranslationNoticeTime = 3.0;
constexpr const char* kDocumentTranslationTitle = "Translation of your document";
// The first attempt to type the document comes this many seconds after the load is asked. Each
// later wait is 1 second, so with 10 waits the document goes in at most about 3 + 10 = 13 seconds
// after the load is asked.
constexpr double kDocumentTypingDelay = 3.0;
// A translation page still loading when the document is due gets this many more seconds.
constexpr int kDocumentLoadWaits = 10;
// Detection is asked about the start of a page's text.
constexpr std::size_t kMaxDetectedLength = 600;
using browser::kNoServiceNotice;

}

// Every pane reports its loads to this object through the tokens kept in m_paneEvents.
PageTranslator::PageTranslator(ScreenPanes& panes, const PageTranslatorRoles& roles, const InPageScripts& scripts)
    : m_panes(panes),
      m_roles(roles),
      m_scripts(scripts),
      m_paneEvents(observeEveryPane(m_panes, *this))
{
}

// Maps panes 1 to 3 onto indices 0 to 2. Any other number, such as 0 or 4, gives nullptr, so
// callers that test the pointer ignore panes outside the range.
PageTranslator::PaneMarks* PageTranslator::marks(int pane)
{
    return pane >= 1 && pane <= 3 ? &m_marks[static_cast<std::size_t>(pane - 1)] : nullptr;
}

const PageTranslator::PaneMarks* PageTranslator::marks(int pane) const
{
    return pane >= 1 && pane <= 3 ? &m_marks[static_cast<std::size_t>(pane - 1)] : nullptr;
}

bool PageTranslator::isTranslated(int pane) const
{
    const PaneMarks* shown = marks(pane);
    return shown && shown->translated;
}

// A pane outside 1 to 3 is ignored silently.
void PageTranslator::setTranslated(int pane, bool translated)
{
    if (PaneMarks* shown = marks(pane))
        shown->translated = translated;
}

// Every load asked for a pane clears its translated mark, whatever the address.
void PageTranslator::paneLoadAsked(int pane, const std::string&)
{
    setTranslated(pane, false);
}

bool PageTranslator::isTranslatable(int pane) const
{
    const PaneMarks* shown = marks(pane);
    return shown && shown->translatable;
}

bool PageTranslator::mustTranslatePage(int pane) const
{
    const PaneMarks* shown = marks(pane);
    return shown && shown->mustTranslatePage;
}

// The flag is stored either way, but the gate is asked to wait for readiness only when it is set
// to true. Clearing it does not withdraw that wait.
void PageTranslator::setMustTranslatePage(int pane, bool must)
{
    PaneMarks* shown = marks(pane);
    if (!shown)
        return;
    shown->mustTranslatePage = must;
    if (must)
        m_roles.gate.awaitReadyToTranslate(pane);
}

// Each flag is cleared before its pane translates, so a second readiness report does not translate
// that pane again.
void PageTranslator::translatePagesThatMustTranslate()
{
    for (int pane = 1; pane <= 3; ++pane) {
        if (!mustTranslatePage(pane))
            continue;
        marks(pane)->mustTranslatePage = false;
        translateAfterClean(pane);
    }
}

// Both scripts must be non-empty. translatePane and the document's own page both check this before
// putting them into a page.
bool PageTranslator::hasScripts() const
{
    return !m_scripts.jQuery().empty() && !m_scripts.tr146().empty();
}

// True when the device is connected, or when the configured host is the local service's setting
// value, which needs no network.
bool PageTranslator::reachesTranslationService() const
{
    return m_roles.window.isDeviceConnected() || browser::translationHost() == browser::LocalTranslationService::kHostSettingValue;
}

// Compares the pane's current web view with the given one by identity. A pane that has since been
// given another view gives false.
bool PageTranslator::paneShows(int pane, const WebView& page)
{
    PaneState* state = m_panes.pane(pane);
    return state && state->views().webView.get() == &page;
}

void PageTranslator::notifyPane(int pane, const std::string& notice)
{
    m_roles.window.notify(browser::paneNoticeTitle(pane), notice, kTranslationNoticeTime);
}

// ---- Translating a pane's page ----

void PageTranslator::translateWebsite(int pane)
{
    // The page is already shown (an offline read-later copy too); only the service is asked.
    if (!reachesTranslationService()) {
        // Offline with a remote host, nothing is posted, so no translation starts.
        m_roles.window.noNetworkAlert();
        return;
    }
    // The work runs on a later run-loop turn and only if the translator still lives then. Here the
    // command equals the pane, so pane 2 gets command 2.
    std::weak_ptr<PageTranslator> weak = weak_from_this();
    RunLoop::current()->post([weak, pane] {
        if (auto self = weak.lock())
            self->translatePane(pane, pane);
    });
}

// The cleaned-page commands are the pane plus 3: pane 2 gives command 5, which reads the page
// aloud afterwards.
void PageTranslator::translateAfterClean(int pane)
{
    if (pane < 1 || pane > 3)
        return;
    translatePane(pane, pane + 3);
}

void PageTranslator::translatePane(int pane, int command)
{
    PaneState* state = m_panes.pane(pane);
    if (!state || !state->views().webView)
        return;
    // Any document typing under way ends before a page translation starts.
    m_roles.document.endDocumentTyping();
    // Either failure stops the translation. The notice names the missing scripts whenever they are
    // missing, and names the missing service only when the scripts are present.
    if (browser::translationHost().empty() || !hasScripts()) {
        notifyPane(pane, hasScripts() ? kNoServiceNotice : kNoScriptNotice);
        // A cleaned page that cannot be translated is still read, as pane 3's is.
        if (command > 3)
            m_roles.reading.readAloud(pane);
        return;
    }
    // The notice names the language the page goes into, which the translate command chose.
    const std::string target = m_firstTranslationLanguage;
    // The target is recorded now, so tellTranslationFinished names the language asked for even if
    // firstTranslationLanguage changes before the page finishes.
    marks(pane)->target = target;
    notifyPane(pane, format("Translating Web Page to %@", browser::languageName(target)));

    // The pane counts as translated from the moment it is asked, before the page reports its end.
    setTranslated(pane, true);
    if (state->views().activityInd)
        state->views().activityInd->startAnimating();
    browser::setNetworkActivity(true);
    browser::setHidden(state->views().title, true);
    browser::setHidden(state->views().webStop, false);
    if (state->views().logoGoogle) {
        state->views().logoGoogle->setHidden(false);
        m_roles.panes.animateLogo(*state->views().logoGoogle);
    }

    // A translation asked for again replaces the one under way.
    cancelBatches(pane);
    // The gate starts waiting before the scripts go in, so the batches the plug-in then sends pass
    // translateBatch's check.
    m_roles.gate.awaitTranslationEnd(pane, command);
    // The scripts go into a page once: evaluated again, jQuery would replace the `$` the
    // plug-in extended.
    browser::evaluateLater(*state, browser::onceInPage(m_scripts.jQuery(), m_scripts.tr146()));
    browser::evaluateLater(*state, browser::translateCallInPage(command, m_firstTranslationLanguage));
}

// With no target recorded, nothing is said. Example: detected "fr" and target "de" gives a notice
// naming both languages, while an empty detected language, or one equal to the target, names only
// the language it went into.
void PageTranslator::tellTranslationFinished(int pane)
{
    const PaneMarks* shown = marks(pane);
    if (!shown || shown->target.empty())
        return;
    const std::string into = browser::languageName(shown->target);
    if (!shown->detectedLanguage.empty() && shown->detectedLanguage != shown->target)
        notifyPane(pane, format("Web page translated from %@ to %@.", browser::languageName(shown->detectedLanguage), into));
    else
        notifyPane(pane, format("Web page translated to %@.", into));
}

// The state lookup comes first, so a pane with no state drops its batches.
void PageTranslator::translateBatch(int pane, const std::string& message)
{
    PaneState* state = m_panes.pane(pane);
    if (!state)
        return;
    // Only a page the application is translating asks for translations.
    if (!m_roles.gate.awaitsTranslationEnd(pane))
        return;
    sendBatch(pane, state->views().webView, message);
}

// The keys role gives a language only for a key the service cannot reach. The notice is titled for
// the current pane, or with the alert title when no pane 1 to 3 is current.
bool PageTranslator::tellUnreachableTranslation(const std::string& key)
{
    auto language = m_roles.keys.unreachableTranslationLanguage(key);
    if (!language)
        return false;
    int pane = m_panes.currentPane();
    m_roles.window.notify(pane >= 1 && pane <= 3 ? browser::paneNoticeTitle(pane) : kAlertNoticeTitle,
        format("The translation service cannot translate into this language (%@).", *language), kTranslationNoticeTime);
    return true;
}

// ---- The document, translated in pane 3 ----

void PageTranslator::translateDocument()
{
    // A translation page from a host needs the network; the application's own page needs
    // only the service.
    const bool remotePage = !Settings::string("translate.page_host").empty();
    // With a page host set, only the device's connection is checked. Without one, reachability of
    // the translation service decides.
    if (remotePage ? !m_roles.window.isDeviceConnected() : !reachesTranslationService()) {
        m_roles.window.noNetworkAlert();
        return;
    }
    // No address for the target language means no service is configured, and nothing is opened.
    auto address = browser::documentTranslationURL(m_firstTranslationLanguage);
    if (!address) {
        m_roles.window.notify(kAlertNoticeTitle, kNoServiceNotice, kTranslationNoticeTime);
        return;
    }
    // The desktop agent stays on from here until copyToGoogleTranslateSourceTextArea turns it off
    // after typing.
    m_roles.paneThree.setDesktopAgent(true);
    m_roles.paneThree.openPaneThree();
    // Pane 3 gives up its page for the document's translation: the person is told, and
    // the pane says what it now holds.
    notifyPane(3, format("Translating your document to %@ in pane 3", browser::languageName(m_firstTranslationLanguage)));
    // The application's own page is loaded from its HTML with the address as base. Any other
    // address is loaded directly.
    if (browser::isOwnTranslationPage(*address))
        openOwnTranslationPage(*address);
    else
        m_roles.paneThree.loadInPaneThree(address->absoluteString());
    // Pane 3 is named at once. It is named again after typing, because the loaded page may change
    // what the pane shows.
    showDocumentTranslationInPaneThree(*address);
    typeDocumentOnceLoaded(kDocumentTypingDelay, kDocumentLoadWaits);
}

void PageTranslator::showDocumentTranslationInPaneThree(const net::URL& address)
{
    PaneState* third = m_panes.pane(3);
    if (!third)
        return;
    browser::setTitle(*third, kDocumentTranslationTitle);
    browser::setHidden(third->views().title, false);
    if (third->views().URLSearchInput)
        third->views().URLSearchInput->setText(address.absoluteString());
}

// Each turn checks pane 3. While it is still loading or its DOM is not ready, and waits remain, it
// tries again after 1 second with one wait fewer. At zero waits, or with no web view, the document
// is typed anyway, loaded or not.
void PageTranslator::typeDocumentOnceLoaded(double delay, int waitsLeft)
{
    std::weak_ptr<PageTranslator> weak = weak_from_this();
    RunLoop::current()->performAfter(delay, weak, "copyToGoogleTranslateSourceTextArea", Value(waitsLeft), [weak, waitsLeft] {
        auto self = weak.lock();
        if (!self)
            return;
        PaneState* third = self->m_panes.pane(3);
        if (waitsLeft > 0 && third && third->views().webView && (third->views().webView->isLoading() || !third->DOMloaded())) {
            self->typeDocumentOnceLoaded(1.0, waitsLeft - 1);
            return;
        }
        self->copyToGoogleTranslateSourceTextArea(3);
    });
}

// No pane 3 view, or empty page HTML, gives the no-service notice instead. Otherwise pane 3
// becomes current, and its load is begun before the HTML goes in.
void PageTranslator::openOwnTranslationPage(const net::URL& address)
{
    PaneState* third = m_panes.pane(3);
    std::string html = browser::ownTranslationPageHTML();
    if (!third || !third->views().webView || html.empty()) {
        m_roles.window.notify(kAlertNoticeTitle, kNoServiceNotice, kTranslationNoticeTime);
        return;
    }
    m_roles.panes.setCurrentPane(3);
    browser::beginLoad(*third);
    third->views().webView->loadHTMLString_baseURL(html, address);
}

// Only pane 3 gets the document, but any pane turns the desktop agent off. Reader mode is switched
// off first so the translation page itself takes the typing.
void PageTranslator::copyToGoogleTranslateSourceTextArea(int pane)
{
    if (pane == 3) {
        PaneState* third = m_panes.pane(3);
        std::string document = m_roles.document.documentText();
        m_roles.reading.setReaderActivated(3, false);
        auto shown = third->views().webView ? third->views().webView->request() : std::nullopt;
        // The gate awaits command 3 before the binding is put in, so the batches the page sends
        // when its control is pressed are accepted by translateBatch.
        if (shown && browser::isOwnTranslationPage(shown->url()) && hasScripts()) {
            // Our own page translates through the application when its control is pressed.
            m_roles.gate.awaitTranslationEnd(3, 3);
            browser::evaluateLater(*third, browser::onceInPage(m_scripts.jQuery(), m_scripts.tr146()));
            browser::evaluateLater(*third, browser::ownPageSubmitBinding(m_firstTranslationLanguage));
        }
        // The page's own title came with it: the pane still says it holds the translation,
        // and so does the page, for whatever reads its title again later. Named before the
        // form is sent, so that the answer's own page keeps its title.
        browser::evaluateLater(*third, "document.title = " + browser::scriptStringLiteral(kDocumentTranslationTitle) + ";");
        browser::evaluateLater(*third, browser::sourceBoxScript(document));
        // The click sends the form only after the source box holds the document's text.
        browser::evaluateLater(*third, "document.getElementById('gt-submit').click();");
        // Without a request there is no address to show, so the pane's address line keeps its
        // earlier value.
        if (shown)
            showDocumentTranslationInPaneThree(shown->url());
    }
    m_roles.paneThree.setDesktopAgent(false);
}

// ---- The language of a page ----

void PageTranslator::paneLoadFinished(int pane)
{
    // Each page state is examined only once, and pages shown cleaned or as a feed are skipped.
    PaneState* state = m_panes.pane(pane);
    if (state && !state->detectedLang() && !m_roles.reading.showsReaderOrFeed(pane))
        detectLang(pane);
}

void PageTranslator::detectLang(int pane)
{
    PaneState* state = m_panes.pane(pane);
    if (!state || !state->views().webView)
        return;
    // The state is marked before the host check, so with no detection host set the same state is
    // not examined again on later loads.
    state->markLanguageDetected();
    // Each page is examined anew: what was found of the page before does not hold.
    marks(pane)->translatable = false;
    marks(pane)->detectedLanguage.clear();
    // Pages are examined only where a detection service was named for it ("local", the
    // default, is the application's own): each page's text goes to that service.
    if (Settings::string("translate.detect_host").empty())
        return;
    // The page's text is asked without waiting on the page: a busy page answers late or never.
    browser::evaluateLater(*state, weak_from_this(), "document.body.innerText",
        [this, pane](const std::string& innerText) { detectLangOfText(pane, innerText); });
}

void PageTranslator::detectLangOfText(int pane, const std::string& innerText)
{
    PaneState* state = m_panes.pane(pane);
    if (!state || !state->views().webView)
        return;
    // Length is counted in UTF-16 units. A text of 1000 units is cut to its first 599, and text
    // empty after flattening is never sent.
    std::string text = flattenHTML(innerText);
    if (text::utf16Length(text) > kMaxDetectedLength)
        text = text::prefix(text, kMaxDetectedLength - 1);
    if (text.empty())
        return;
    std::weak_ptr<PageTranslator> weak = weak_from_this();
    // Only a weak hold on the page, so a pane that drops its view also drops the pending answer.
    std::weak_ptr<WebView> page = state->views().webView;
    // The answer counts only while the pane still shows the page it was asked about.
    auto stillShown = [weak, page, pane]() -> PageTranslator* {
        auto self = weak.lock();
        auto shown = page.lock();
        return self && shown && self->paneShows(pane, *shown) ? self.get() : nullptr;
    };
    langDetect(text, [stillShown, pane](const std::string& language) {
        auto* self = stillShown();
        if (!self)
            return;
        platform::log(format("Lang Detected = %@", language));
        // English and undetected pages get no offer and keep translatable false.
        if (language == "en" || language == "unknown")
            return;
        // Asks whether the detected language can go into the language pages are translated into.
        self->canTranslate(language, self->m_firstTranslationLanguage, [stillShown, pane, language](std::optional<bool> reachable) {
            auto* self = stillShown();
            if (!self)
                return;
            // Only an explicit false is told as unreachable. An unanswered question (nullopt) goes
            // on as if translatable.
            if (reachable == false) {
                self->m_roles.window.notify(browser::paneNoticeTitle(pane),
                    format("This page seems to be in a language (%@) the translation service cannot translate.", language), 5.0);
                return;
            }
            self->marks(pane)->translatable = true;
            self->marks(pane)->detectedLanguage = language;
            // The language found is named after the notice's own two lines.
            self->m_roles.window.notify(browser::paneNoticeTitle(pane),
                format("It seems that this page (or part of it) is in another language.\nYou may use Extend->Translate Extension to "
                       "translate it\nPage language: %@",
                    browser::languageName(language)),
                5.0);
        });
    });
}

// ---- Batches, the languages the service reaches, questions to the detection service ----

std::vector<std::shared_ptr<BodyDownload>>* PageTranslator::batches(int pane)
{
    // Same 1-to-3 mapping as marks, over the downloads under way.
    return pane >= 1 && pane <= 3 ? &m_batches[static_cast<std::size_t>(pane - 1)] : nullptr;
}

// Each download is cancelled before the list is emptied, so no answer of the replaced translation
// is written into the page.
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

// Nothing is written when the view is gone or the pane now shows another one. An empty answer is
// still delivered, with its id, so the page stops waiting for that batch.
void PageTranslator::deliver(
    int pane, const std::weak_ptr<WebView>& page, long long id, const std::optional<std::vector<std::string>>& texts)
{
    auto web = page.lock();
    if (!web || !paneShows(pane, *web))
        return;
    if (!texts)
        log("The translation service gave no translation for part of the page.");
    web->evaluateJavaScript_completionHandler(browser::deliveryScript(id, texts), {});
}

void PageTranslator::sendBatch(int pane, const std::shared_ptr<WebView>& page, const std::string& message)
{
    if (!batches(pane))
        return;
    std::weak_ptr<PageTranslator> weak = weak_from_this();
    std::weak_ptr<WebView> asking = page;
    // An unparsable batch is answered empty when its id can still be read, and the pane is told it
    // stays untranslated.
    auto batch = browser::parseTranslationBatch(message);
    if (!batch) {
        // A batch too large to take (or a page the plug-in refused whole) is answered at
        // once, so the page stops waiting for it.
        if (auto id = browser::translationBatchId(message))
            deliver(pane, asking, *id, std::nullopt);
        notifyPane(pane, kBatchTooLongNotice);
        return;
    }

    // The completion handler is written before the download exists. It reaches its own download
    // through this shared slot, filled once start returns, and the weak pointer keeps the download
    // from holding itself.
    auto finished = std::make_shared<std::weak_ptr<BodyDownload>>();
    browser::whenTranslationServiceReady(browser::TranslationRole::Translate,
        [weak, pane, asking, batch = *batch, finished](const Result<browser::TranslationEndpoint>& endpoint) {
            auto self = weak.lock();
            if (!self)
                return;
            // No request when the endpoint failed or no request could be built from the batch.
            auto request = endpoint.ok() ? browser::translationRequest(batch, endpoint.value()) : std::nullopt;
            std::shared_ptr<BodyDownload> download;
            if (request) {
                download = BodyDownload::start(*request, kMaxBatchAnswerBytes,
                    [weak, pane, asking, expected = batch.texts.size(), finished, id = batch.id](std::optional<Data> body) {
                        auto self = weak.lock();
                        if (!self)
                            return;
                        auto done = finished->lock();
                        // Not null: sendBatch returned early for panes outside 1 to 3.
                        auto& running = *self->batches(pane);
                        // The finished download leaves the list, so hasBatchesUnderWay turns false
                        // after the last one.
                        running.erase(std::remove(running.begin(), running.end(), done), running.end());
                        // A refusal reason is told only when no body came.
                        if (!body && done) {
                            if (auto reason = browser::serviceErrorMessage(done->refusal()))
                                self->notifyPane(pane, *reason);
                        }
                        // The body is read for as many texts as the batch sent. An unreadable body
                        // or no body delivers nothing, and the page stops waiting.
                        self->deliver(pane, asking, id, body ? browser::translatedTexts(*body, expected) : std::nullopt);
                    });
                *finished = download;
            }
            // Without a download, the batch is answered empty at once. Only an endpoint error adds
            // a notice.
            if (!download) {
                if (!endpoint.ok())
                    self->notifyPane(pane, endpoint.error().localizedDescription());
                self->deliver(pane, asking, batch.id, std::nullopt);
                return;
            }
            // Kept so that cancelBatches can stop it if the pane's translation is asked for again.
            self->batches(pane)->push_back(download);
        });
}

void PageTranslator::refreshTranslationTargets()
{
    // One question at a time, and none without a translation host.
    if (browser::translationHost().empty() || m_askingTargets)
        return;
    m_askingTargets = true;
    std::weak_ptr<PageTranslator> weak = weak_from_this();
    browser::whenTranslationServiceReady(browser::TranslationRole::Translate, [weak](const Result<browser::TranslationEndpoint>& endpoint) {
        auto self = weak.lock();
        if (!self)
            return;
        // Targets already learnt from the same base are not asked for again, and the asking flag
        // is cleared.
        const bool known = self->m_targets && endpoint.ok() && self->m_targetsSource == endpoint.value().base;
        if (!endpoint.ok() || known) {
            self->m_askingTargets = false;
            return;
        }
        // The download is held here so it runs to its end. A later refresh replaces it.
        self->m_targetsDownload = browser::reachableTargetsAt(
            endpoint.value(), [weak, base = endpoint.value().base](std::optional<std::set<std::string>> targets) {
                auto self = weak.lock();
                if (!self)
                    return;
                self->m_askingTargets = false;
                self->m_targets = std::move(targets);
                // A failed answer leaves no source, so the next refresh asks again.
                self->m_targetsSource = self->m_targets ? base : std::string();
                self->m_roles.keys.translationTargetsLearnt();
            });
    });
}

// Clearing the source as well makes the next refresh ask the service even if the base is
// unchanged.
void PageTranslator::forgetTranslationTargets()
{
    m_targets.reset();
    m_targetsSource.clear();
}

// Every question goes through the detection role. A failed endpoint calls unanswered instead of
// asking.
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
            // Finished questions are pruned before a new one is added, so the list holds only
            // downloads still running, plus the new one. A question that gives no download is not
            // kept.
            questions.erase(std::remove_if(questions.begin(), questions.end(), [](const auto& download) { return !download->isRunning(); }),
                questions.end());
            if (auto download = question(endpoint.value()))
                questions.push_back(std::move(download));
        });
}

// An unreachable detection service answers "unknown", which detectLangOfText then ignores.
void PageTranslator::langDetect(const std::string& text, std::function<void(const std::string&)> done)
{
    ask([text, done](const browser::TranslationEndpoint& endpoint) { return browser::detectLanguageAt(text, endpoint, done); },
        [done] { done("unknown"); });
}

// An unreachable service answers nullopt, which detectLangOfText treats as translatable.
void PageTranslator::canTranslate(const std::string& from, const std::string& to, std::function<void(std::optional<bool>)> done)
{
    ask([from, to, done](const browser::TranslationEndpoint& endpoint) { return browser::canTranslate(from, to, endpoint, done); },
        [done] { done(std::nullopt); });
}
