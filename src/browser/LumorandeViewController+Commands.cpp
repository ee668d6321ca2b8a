// In-page command URLs: the bundle scripts (reader mode, translation), the feed pages, the
// panes' own address fields and the sharing code talk to the main screen through command
// URLs. The scripts post them to their web view's message handler, the rest arrive as
// navigations the load filter hands over; both roads go through browser::takesCommand
// first (PageCommandGate.h), so that no page or frame can send one. The command is read by
// browser::parsePageCommand, which checks every field; a command whose fields do not fit
// does nothing. Links that a command loads pass through the load filter again, like every
// other load of a pane.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "browser/BrowserRules.h"
#include "browser/LinkShortening.h"
#include "browser/PageCommand.h"
#include "browser/PageCommandGate.h"
#include "browser/PageTranslation.h"
#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URL.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;
using browser::PageCommand;
using browser::PageCommandKind;

namespace {

constexpr const char* kTouchCalloutScript = "document.documentElement.style.webkitTouchCallout='none';";
constexpr double kAvatarTalkDelay = 1.0;

void stopSpinner(PaneState& pane)
{
    if (pane.activityInd)
        pane.activityInd->stopAnimating();
    browser::setNetworkActivity(false);
}

// A pane about to show a page that a command chose: busy look, the old load stopped
// without telling the controller, the bookkeeping of a fresh load.
void prepareForLoad(LumorandeViewController& controller, PaneState& pane, const std::string& address)
{
    browser::stopQuietly(controller, pane);
    pane.webViewLoads = 0;
    pane.DOMloaded = false;
    pane.lastRequest.reset();
    pane.currentURL = address;
}

}

void LumorandeViewController::webView_didReceiveScriptMessage(WebView& webView, const std::string& message)
{
    // Only a pane's current web view, and only the completions the pane waits for.
    PaneState* state = pane(paneNumberOf(webView));
    if (state && browser::isTranslationBatchMessage(message)) {
        translateBatch(paneNumberOf(webView), message);
        return;
    }
    if (state && message == "x-twwebview://dom-loaded") {
        _DOMLoaded(webView);
        return;
    }
    if (state && browser::isShortenMessage(message)) {
        shortenLink(paneNumberOf(webView), message);
        return;
    }
    if (!state || !(browser::isSystemCommand(message) || browser::isEditionCommand(message)))
        return;
    browser::CommandOrigin origin;
    origin.route = browser::CommandRoute::ScriptMessage;
    if (browser::takesCommand(*state, message, origin))
        processURL(message);
}

bool LumorandeViewController::processURL(const std::string& urlText)
{
    PageCommand command = browser::parsePageCommand(urlText);
    bool answer = browser::pageCommandAnswer(command.kind);
    if (!command.valid)
        return answer;

    switch (command.kind) {
    case PageCommandKind::None:
        break;

    case PageCommandKind::TopSites:
        insertHTMLTopVisits(webPanes().currentPaneNumber());
        break;

    case PageCommandKind::TranslateWhenReady:
        for (int n = 1; n <= 3; ++n) {
            PaneState& state = *pane(n);
            if (!state.mustTranslatePage)
                continue;
            state.mustTranslatePage = false;
            translateAfterClean(n);
        }
        break;

    case PageCommandKind::ReaderFinished: {
        int number = command.number > 3 ? command.number - 3 : command.number;
        PaneState& state = *pane(number);
        browser::evaluate(state, kTouchCalloutScript);
        if (command.number > 3 || browser::isPaneShown(state, number))
            browser::setHidden(state.title, false);
        browser::setHidden(state.webStop, true);
        if (command.number > 3)
            state.isReaderActivated = true;
        stopSpinner(state);
        // Reader mode ready in pane 1 or 2 keeps the page as a read-later item.
        if (command.number == 4 || command.number == 5)
            addNewIcon();
        if (command.number == 1 || command.number == 2)
            translateAfterClean(command.number);
        if (command.number == 3)
            readAloud3();
        break;
    }

    case PageCommandKind::MemoryMonitor:
        memoryMonitor().start();
        break;

    case PageCommandKind::Talk:
        readAloudFeature().setTTSLang("EnglishUs");
        if (command.language)
            makeRemoteTTS_lang(command.text, *command.language);
        break;

    case PageCommandKind::AvatarTalk: {
        readAloudFeature().setTTSLang(command.language.value_or("EnglishUs"));
        afterDelay(*this, kAvatarTalkDelay, "makeLocalTTSDelayed", Value(command.text),
            [text = command.text](LumorandeViewController& self) { self.makeLocalTTSDelayed(text); });
        break;
    }

    case PageCommandKind::HideAvatar:
        hideAvatar();
        break;

    case PageCommandKind::ShowAvatar:
        if (!readAloudFeature().prj() || readAloudFeature().prj()->isAvatarHidden())
            showAvatar();
        break;

    case PageCommandKind::PauseSpeech:
    case PageCommandKind::ResumeSpeech:
        pauseTTS();
        break;

    case PageCommandKind::TranslationFinished: {
        int number = command.number > 3 ? command.number - 3 : command.number;
        PaneState& state = *pane(number);
        browser::setHidden(state.logoGoogle, true);
        state.isTranslated = true;
        stopSpinner(state);
        if (browser::isPaneShown(state, number))
            browser::setHidden(state.title, false);
        browser::setHidden(state.webStop, true);
        if (command.number > 3)
            readAloud(number);
        break;
    }

    case PageCommandKind::ShortenFinished:
        shareShortLink(urlText, command.text, command.link);
        break;

    case PageCommandKind::FeedItemDetail:
        openFeedItem(command.itemURL, command.feedPane);
        break;
    }
    return answer;
}

void LumorandeViewController::shareShortLink(const std::string& urlText, const std::string& text, const std::string& link)
{
    platform::log(format("shorten Bitly urlstring: %@", urlText));
    std::string message;
    if (sketch().isPaintingMode()) {
        message = format("Lumorande Sketch: %@ ", sharing().takeSketchLink());
    } else {
        message = text.empty() ? halo().selectedWebText() : text;
    }
    std::string address = browser::microblogShareAddress(message, link);
    platform::log(format("Twitter query: %@", address));

    if (sketch().isPaintingMode())
        toggleSkecthEditor();

    int target = 2;
    bool splitAfterBusy = false;
    if (documentEditor().isEditing()) {
        if (documentEditor().textView())
            documentEditor().textView()->resignFirstResponder();
        webPanes().setCurrentPaneNumber(3);
        contextToolBarAnimation();
        target = 3;
    } else if (webPanes().currentPaneNumber() != 1 && webPanes().currentPaneNumber() != 3) {
        if (pane(3)->browserView && pane(3)->browserView->isHidden())
            toggleBrowserView(3);
        target = 3;
        splitAfterBusy = true;
    } else if (pane(2)->browserView && pane(2)->browserView->isHidden()) {
        toggleBrowserView(2);
    }
    PaneState& state = *pane(target);
    browser::showBusy(state);
    if (splitAfterBusy)
        contextToolBarAnimation();
    prepareForLoad(*this, state, address);
    // An empty message gives no address and so nothing to load.
    if (auto url = net::URL::parse(address); url && state.webView)
        state.webView->loadRequest(browser::pageRequest(*url));
    halo().clearSelectedWebText();
}

void LumorandeViewController::openFeedItem(const std::string& itemURL, int feedPane)
{
    platform::log(format("Process URL components: %@ URLString %@ ", itemURL, std::to_string(feedPane)));
    auto url = net::URL::parse(itemURL);
    if (!url || feedPane < 1 || feedPane > 3)
        return;
    int target = feedPane == 2 ? 3 : 2;
    int current = feedPane;
    PaneState& item = *pane(target);
    browser::stopQuietly(*this, item);
    browser::setHidden(item.download, true);
    browser::setHidden(webPanes().views().readAloudButton, true);
    item.isReaderActivated = false;
    item.isRSSActivated = false;
    browser::setHidden(item.logoGoogle, true);
    item.isTranslated = true;
    browser::setHidden(webPanes().views().RSSButton, true);
    webPanes().setCurrentPaneNumber(current);
    contextToolBarAnimation();
    browser::showResting(*pane(current), current);
    prepareForLoad(*this, item, itemURL);
    browser::showBusy(item);
    showSelectedTab(target);
    if (item.webView)
        item.webView->loadRequest(browser::pageRequest(*url));
}
