// Page translation. The system's jQuery and our translation plug-in (resources/jslibs/
// tr146.js) go into the pane's page, then the translate call; the plug-in hands the page's
// text over in batches (translateBatch), which the application has the configured
// translation service translate, and reports its end with "translationFinished=n", a
// completion the pane awaits from the moment it asks (browser/PageCommandGate.h). Document
// translation types the open document into the translation page in pane 3. The micro-blog
// share shortens its link the same way, through the application.

#include "mainscreen/LumorandeViewController.h"

#include "browser/BodyDownload.h"
#include "browser/LinkShortening.h"
#include "browser/PageCommandGate.h"
#include "browser/PageTranslation.h"
#include "browser/PageTranslator.h"
#include "browser/PaneControls.h"
#include "utilities/FlattenHTML.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr double kTranslationNoticeTime = 3.0;
constexpr double kDocumentTypingDelay = 3.0;
// A translation page still loading when the document is due gets this many more seconds.
constexpr int kDocumentLoadWaits = 10;
// Detection is asked about the start of a page's text.
constexpr std::size_t kMaxDetectedLength = 600;
constexpr const char* kNoScriptNotice = "Translation needs jQuery: install libjs-jquery or set translate.jquery_path in the settings.";
using browser::kNoServiceNotice;

// The document goes into the translation page after the delay, or once the page has
// loaded when it is not ready then (a slow page would otherwise get nothing).
void typeDocumentOnceLoaded(std::weak_ptr<LumorandeViewController> weak, double delay, int waitsLeft)
{
    auto controller = weak.lock();
    if (!controller)
        return;
    RunLoop::current()->performAfter(delay, weak, "copyToGoogleTranslateSourceTextArea", Value(waitsLeft), [weak, waitsLeft] {
        auto self = weak.lock();
        if (!self)
            return;
        PaneState* third = self->pane(3);
        if (waitsLeft > 0 && third && third->webView && (third->webView->isLoading() || !third->DOMloaded)) {
            typeDocumentOnceLoaded(weak, 1.0, waitsLeft - 1);
            return;
        }
        self->copyToGoogleTranslateSourceTextArea(3);
    });
}

}

// Pane 1 and 2 translate on the next turn, after the halo has closed; offline they say so.
static void translateOnNextTurn(LumorandeViewController& controller, void (LumorandeViewController::*translate)())
{
    if (!controller.networkMonitor().isConnected()) {
        controller.noNetworkAlert();
        return;
    }
    std::weak_ptr<LumorandeViewController> weak = controller.sharedAs<LumorandeViewController>();
    RunLoop::current()->post([weak, translate] {
        if (auto self = weak.lock())
            ((*self).*translate)();
    });
}

void LumorandeViewController::translateWebsite1()
{
    translateOnNextTurn(*this, &LumorandeViewController::translateWebsite1_Thread);
}

void LumorandeViewController::translateWebsite2()
{
    translateOnNextTurn(*this, &LumorandeViewController::translateWebsite2_Thread);
}

void LumorandeViewController::translateAfterClean(int number)
{
    if (number < 1 || number > 3)
        return;
    translatePane(number, number + 3);
}

void LumorandeViewController::translatePane(int number, int command)
{
    PaneState* state = pane(number);
    if (!state || !state->webView)
        return;
    if (documentEditor().isEditing())
        hideKeyboard();
    const bool hasScripts = !inPageScripts().jQuery().empty() && !inPageScripts().tr146().empty();
    if (browser::translationHost().empty() || !hasScripts) {
        popupToastNotification_desc_displaytime(
            browser::paneNoticeTitle(number), hasScripts ? kNoServiceNotice : kNoScriptNotice, kTranslationNoticeTime);
        // A cleaned page that cannot be translated is still read, as pane 3's is.
        if (command > 3)
            readAloud(number);
        return;
    }
    popupToastNotification_desc_displaytime(
        browser::paneNoticeTitle(number), format("Translating Web Page to %@", readAloudFeature().TTSLang()), kTranslationNoticeTime);

    state->isTranslated = true;
    if (state->activityInd)
        state->activityInd->startAnimating();
    browser::setNetworkActivity(true);
    browser::setHidden(state->title, true);
    browser::setHidden(state->webStop, false);
    if (state->logoGoogle) {
        state->logoGoogle->setHidden(false);
        showGoogleLogoAnimation(*state->logoGoogle);
    }

    // A translation asked for again replaces the one under way.
    pageTranslator().cancelBatches(number);
    pageCommands().awaitCompletion(number, browser::PageCommandKind::TranslationFinished, command);
    // The scripts go into a page once: evaluated again, jQuery would replace the `$` the
    // plug-in extended.
    browser::evaluate(*state, browser::onceInPage(inPageScripts().jQuery(), inPageScripts().tr146()));
    browser::evaluate(*state, browser::translateCallInPage(command, lumorandeGlobals().firstTranslationLanguage));
}

PageTranslator& LumorandeViewController::pageTranslator()
{
    if (!m_pageTranslator) {
        std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
        m_pageTranslator = std::make_shared<PageTranslator>(PageTranslator::Screen {
            .paneShows =
                [weak](int number, const WebView& page) {
                    auto self = weak.lock();
                    PaneState* state = self ? self->pane(number) : nullptr;
                    return state && state->webView.get() == &page;
                },
            .notify =
                [weak](int number, const std::string& notice) {
                    if (auto self = weak.lock())
                        self->popupToastNotification_desc_displaytime(browser::paneNoticeTitle(number), notice, kTranslationNoticeTime);
                },
            .targetsLearnt =
                [weak] {
                    auto self = weak.lock();
                    if (self && self->halo().menu())
                        self->halo().menu()->setUnavailableItems(self->halo().unreachableTranslationKeys());
                },
        });
    }
    return *m_pageTranslator;
}

void LumorandeViewController::translateBatch(int number, const std::string& message)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    // Only a page the application is translating asks for translations.
    if (!pageCommands().awaits(number, browser::PageCommandKind::TranslationFinished))
        return;
    pageTranslator().translateBatch(number, state->webView, message);
}

void LumorandeViewController::refreshTranslationTargets()
{
    pageTranslator().refreshTranslationTargets();
}

bool LumorandeViewController::tellUnreachableTranslation(const std::string& key)
{
    auto language = Halo::translationLanguageOfKey(key);
    if (!language || !halo().unreachableTranslationKeys().contains(key))
        return false;
    int number = webPanes().currentPaneNumber();
    popupToastNotification_desc_displaytime(number >= 1 && number <= 3 ? browser::paneNoticeTitle(number) : kTellAlertTitle,
        format("The translation service cannot translate into this language (%@).", *language), kTranslationNoticeTime);
    return true;
}

void LumorandeViewController::translateWebsite3()
{
    if (!networkMonitor().isConnected()) {
        noNetworkAlert();
        return;
    }
    auto address = browser::documentTranslationURL(lumorandeGlobals().firstTranslationLanguage);
    if (!address) {
        popupToastNotification_desc_displaytime(kTellAlertTitle, kNoServiceNotice, kTranslationNoticeTime);
        return;
    }
    activateDesktopAgent();
    PaneState* third = pane(3);
    if (third->browserView && third->browserView->isHidden())
        toggleBrowserView3();
    if (browser::isOwnTranslationPage(*address))
        openOwnTranslationPage(*address);
    else
        openURLInWindow(address->absoluteString());
    typeDocumentOnceLoaded(sharedAs<LumorandeViewController>(), kDocumentTypingDelay, kDocumentLoadWaits);
}

void LumorandeViewController::openOwnTranslationPage(const net::URL& address)
{
    PaneState* third = pane(3);
    std::string html = browser::ownTranslationPageHTML();
    if (!third->webView || html.empty()) {
        popupToastNotification_desc_displaytime(kTellAlertTitle, kNoServiceNotice, kTranslationNoticeTime);
        return;
    }
    webPanes().setCurrentPaneNumber(3);
    browser::beginLoad(*third);
    third->webView->loadHTMLString_baseURL(html, address);
}

void LumorandeViewController::copyToGoogleTranslateSourceTextArea(int number)
{
    if (number == 3) {
        PaneState* third = pane(3);
        std::string document = documentEditor().text();
        third->isReaderActivated = false;
        auto shown = third->webView ? third->webView->request() : std::nullopt;
        if (shown && browser::isOwnTranslationPage(shown->url()) && !inPageScripts().jQuery().empty() && !inPageScripts().tr146().empty()) {
            // Our own page translates through the application when its control is pressed.
            pageCommands().awaitCompletion(3, browser::PageCommandKind::TranslationFinished, 3);
            browser::evaluate(*third, browser::onceInPage(inPageScripts().jQuery(), inPageScripts().tr146()));
            browser::evaluate(*third, browser::ownPageSubmitBinding(lumorandeGlobals().firstTranslationLanguage));
        }
        browser::evaluate(*third, browser::sourceBoxScript(document));
        browser::evaluate(*third, "document.getElementById('gt-submit').click();");
    }
    deactivateDesktopAgent();
}

void LumorandeViewController::langDetect(const std::string& text, std::function<void(const std::string&)> done)
{
    pageTranslator().detectLanguage(text, std::move(done));
}

void LumorandeViewController::detectLang(int number)
{
    PaneState* state = pane(number);
    if (!state || !state->webView)
        return;
    state->detectedLang = true;
    // Pages are examined only where a detection service was named for it ("local", the
    // default, is the application's own): each page's text goes to that service.
    if (Settings::string("translate.detect_host").empty())
        return;
    std::string text = flattenHTML(browser::evaluate(*state, "document.body.innerText"));
    if (text::utf16Length(text) > kMaxDetectedLength)
        text = text::prefix(text, kMaxDetectedLength - 1);
    if (text.empty())
        return;
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    std::weak_ptr<WebView> page = state->webView;
    // The answer counts only while the pane still shows the page it was asked about.
    auto stillShown = [weak, page, number]() -> LumorandeViewController* {
        auto self = weak.lock();
        PaneState* current = self ? self->pane(number) : nullptr;
        return current && current->webView == page.lock() ? self.get() : nullptr;
    };
    langDetect(text, [stillShown, number](const std::string& language) {
        auto* self = stillShown();
        if (!self)
            return;
        platform::log(format("Lang Detected = %@", language));
        if (language == "en" || language == "unknown")
            return;
        self->pageTranslator().canTranslate(
            language, lumorandeGlobals().firstTranslationLanguage, [stillShown, number, language](std::optional<bool> reachable) {
                auto* self = stillShown();
                if (!self)
                    return;
                if (reachable == false) {
                    self->popupToastNotification_desc_displaytime(browser::paneNoticeTitle(number),
                        format("This page seems to be in a language (%@) the translation service cannot translate.", language), 5.0);
                    return;
                }
                self->pane(number)->isTranslatable = true;
                self->popupToastNotification_desc_displaytime(browser::paneNoticeTitle(number),
                    "It seems that this page (or part of it) is in another language.\nYou may use Extend->Translate Extension to "
                    "translate it",
                    5.0);
            });
    });
}

void LumorandeViewController::shortenLink(int number, const std::string& message)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    auto asked = browser::parseShortenMessage(message);
    if (!asked || !pageCommands().takeCompletion(number, browser::PageCommandKind::ShortenFinished))
        return;

    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    sharing().shortenLink(asked->link, [weak, text = asked->text](const std::string& link) {
        if (auto self = weak.lock())
            self->shareShortLink("lumorande://shortenFinished::" + text + "::" + link, text, link);
    });
}
