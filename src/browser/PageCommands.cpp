#include "browser/PageCommands.h"

#include "browser/BrowserRules.h"
#include "browser/LinkShortening.h"
#include "browser/PageCommand.h"
#include "browser/PageTranslation.h"
#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/net/URL.h"
#include "platform/net/WebAddress.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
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

}

PageCommands::PageCommands(PageCommandsHost& host) : m_host(host)
{
}

browser::PageCommandGate* PageCommands::gate(int pane)
{
    return pane >= 1 && pane <= 3 ? &m_gates[static_cast<std::size_t>(pane - 1)] : nullptr;
}

const browser::PageCommandGate* PageCommands::gate(int pane) const
{
    return pane >= 1 && pane <= 3 ? &m_gates[static_cast<std::size_t>(pane - 1)] : nullptr;
}

void PageCommands::awaitCompletion(int pane, PageCommandKind kind, int number)
{
    if (auto* paneGate = gate(pane))
        paneGate->awaitCompletion(kind, number);
}

void PageCommands::expectOwnCommandLoad(int pane, const std::string& urlText)
{
    if (auto* paneGate = gate(pane))
        paneGate->expectOwnCommandLoad(urlText);
}

bool PageCommands::takesCommand(int pane, std::string_view urlText, const browser::CommandOrigin& origin)
{
    auto* paneGate = gate(pane);
    return paneGate && paneGate->takesCommand(urlText, origin);
}

bool PageCommands::takeCompletion(int pane, PageCommandKind kind, int number)
{
    auto* paneGate = gate(pane);
    return paneGate && paneGate->takeCompletion(kind, number);
}

bool PageCommands::awaits(int pane, PageCommandKind kind) const
{
    const auto* paneGate = gate(pane);
    return paneGate && paneGate->awaits(kind);
}

bool PageCommands::awaitsAnything(int pane) const
{
    const auto* paneGate = gate(pane);
    return paneGate && paneGate->awaitsAnything();
}

void PageCommands::receiveScriptMessage(WebView& webView, const std::string& message)
{
    // Only a pane's current web view, and only the completions the pane waits for.
    const int number = m_host.paneNumberOf(webView);
    if (!m_host.pane(number))
        return;
    if (browser::isTranslationBatchMessage(message)) {
        m_host.translateBatch(number, message);
        return;
    }
    if (message == "x-twwebview://dom-loaded") {
        m_host.pageDOMLoaded(webView);
        return;
    }
    if (browser::isShortenMessage(message)) {
        m_host.shortenLink(number, message);
        return;
    }
    if (!(browser::isSystemCommand(message) || browser::isEditionCommand(message)))
        return;
    browser::CommandOrigin origin;
    origin.route = browser::CommandRoute::ScriptMessage;
    if (takesCommand(number, message, origin))
        processURL(message);
}

bool PageCommands::processURL(const std::string& urlText)
{
    PageCommand command = browser::parsePageCommand(urlText);
    bool answer = browser::pageCommandAnswer(command.kind);
    if (!command.valid) {
        // A feed's entry without a web address to open (an Atom entry's link that names no
        // relation counts as none) says so, where a tap on it would otherwise do nothing.
        if (command.kind == PageCommandKind::FeedItemDetail) {
            const int current = m_host.currentPane();
            m_host.notify(current >= 1 && current <= 3 ? browser::paneNoticeTitle(current) : std::string("Tellora Alert"),
                "This feed entry gives no web address to open.", 5.0);
        }
        return answer;
    }

    switch (command.kind) {
    case PageCommandKind::None:
        break;

    case PageCommandKind::TopSites:
        m_host.insertTopSites(m_host.currentPane());
        break;

    case PageCommandKind::TranslateWhenReady:
        m_host.translatePagesThatMustTranslate();
        break;

    case PageCommandKind::ReaderFinished: {
        int number = command.number > 3 ? command.number - 3 : command.number;
        PaneState& state = *m_host.pane(number);
        browser::evaluateLater(state, kTouchCalloutScript);
        if (command.number > 3 || browser::isPaneShown(state, number))
            browser::setHidden(state.title, false);
        browser::setHidden(state.webStop, true);
        if (command.number > 3)
            m_host.setReaderActivated(number, true);
        stopSpinner(state);
        // Reader mode ready in pane 1 or 2 keeps the page as a read-later item.
        if (command.number == 4 || command.number == 5)
            m_host.addCurrentPageToLibrary();
        if (command.number == 1 || command.number == 2)
            m_host.translateAfterClean(command.number);
        if (command.number == 3)
            m_host.readAloud(3);
        break;
    }

    case PageCommandKind::MemoryMonitor:
        m_host.startMemoryMonitor();
        break;

    case PageCommandKind::Talk:
        m_host.setSpeechLanguage("EnglishUs");
        if (command.language)
            m_host.speakRemotely(command.text, *command.language);
        break;

    case PageCommandKind::AvatarTalk:
        m_host.setSpeechLanguage(command.language.value_or("EnglishUs"));
        m_host.speakLocallyAfter(kAvatarTalkDelay, command.text);
        break;

    case PageCommandKind::HideAvatar:
        m_host.hideAvatar();
        break;

    case PageCommandKind::ShowAvatar:
        if (!m_host.isAvatarShown())
            m_host.showAvatar();
        break;

    case PageCommandKind::PauseSpeech:
    case PageCommandKind::ResumeSpeech:
        m_host.pauseSpeech();
        break;

    case PageCommandKind::TranslationFinished: {
        int number = command.number > 3 ? command.number - 3 : command.number;
        PaneState& state = *m_host.pane(number);
        browser::setHidden(state.logoGoogle, true);
        m_host.setPaneTranslated(number, true);
        stopSpinner(state);
        if (browser::isPaneShown(state, number))
            browser::setHidden(state.title, false);
        browser::setHidden(state.webStop, true);
        m_host.translationFinished(number);
        if (command.number > 3)
            m_host.readAloud(number);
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

void PageCommands::prepareForLoad(PaneState& pane, const std::string& address)
{
    m_host.stopQuietly(pane);
    pane.prepareForLoad(address);
}

void PageCommands::shareShortLink(const std::string& urlText, const std::string& text, const std::string& link)
{
    platform::log(format("shorten Bitly urlstring: %@", urlText));
    std::string message;
    if (m_host.isSketching()) {
        message = format("Lumorande Sketch: %@ ", m_host.takeSketchLink());
    } else {
        message = text.empty() ? m_host.selectedWebText() : text;
    }
    std::string address = browser::microblogShareAddress(message, link);
    platform::log(format("Twitter query: %@", address));

    if (m_host.isSketching())
        m_host.closeSketch();

    int target = 2;
    bool splitAfterBusy = false;
    if (m_host.isEditingDocument()) {
        m_host.endDocumentTyping();
        m_host.setCurrentPane(3);
        m_host.contextToolBarAnimation();
        target = 3;
    } else if (m_host.currentPane() != 1 && m_host.currentPane() != 3) {
        if (m_host.pane(3)->browserView && m_host.pane(3)->browserView->isHidden())
            m_host.toggleBrowserView(3);
        target = 3;
        splitAfterBusy = true;
    } else if (m_host.pane(2)->browserView && m_host.pane(2)->browserView->isHidden()) {
        m_host.toggleBrowserView(2);
    }
    PaneState& state = *m_host.pane(target);
    browser::showBusy(state);
    if (splitAfterBusy)
        m_host.contextToolBarAnimation();
    prepareForLoad(state, address);
    // An empty message gives no address and so nothing to load.
    if (auto url = net::parseWebAddress(address); url && state.webView)
        state.webView->loadRequest(browser::pageRequest(*url));
    m_host.clearSelectedWebText();
}

void PageCommands::openFeedItem(const std::string& itemURL, int feedPane)
{
    platform::log(format("Process URL components: %@ URLString %@ ", itemURL, std::to_string(feedPane)));
    auto url = net::parseWebAddress(itemURL);
    if (!url || feedPane < 1 || feedPane > 3)
        return;
    int target = feedPane == 2 ? 3 : 2;
    int current = feedPane;
    PaneState& item = *m_host.pane(target);
    m_host.stopQuietly(item);
    browser::setHidden(item.download, true);
    browser::setHidden(m_host.readAloudButton(), true);
    m_host.setReaderActivated(target, false);
    m_host.leaveFeedPage(target);
    browser::setHidden(item.logoGoogle, true);
    m_host.setPaneTranslated(target, true);
    browser::setHidden(m_host.feedButton(), true);
    m_host.setCurrentPane(current);
    m_host.contextToolBarAnimation();
    browser::showResting(*m_host.pane(current), current);
    prepareForLoad(item, itemURL);
    browser::showBusy(item);
    m_host.showSelectedTab(target);
    if (item.webView)
        item.webView->loadRequest(browser::pageRequest(*url));
}
