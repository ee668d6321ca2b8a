/*
 * Carries out the command URLs that reach the main screen and owns one PageCommandGate per pane,
 * which decides which commands that pane takes. Script messages enter through
 * receiveScriptMessage, which hands translation batches, the DOM-loaded signal and shorten
 * requests straight to their roles, and passes only system or edition commands through the pane's
 * gate to processURL. processURL parses the URL and, for a valid command, acts through the panes
 * and roles: reader and translation completions end a pane's busy state, talk commands drive
 * speech, shortenFinished loads the share page, and RSSitemDetail opens a feed item in a
 * neighbouring pane. Its return value is pageCommandAnswer's answer for the kind.
 */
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

// Evaluated once reader mode is ready; it sets the WebKit touch-callout style of the page's root
// element to none, which turns off the long-press callout.
constexpr const char* kTouchCalloutScript = "document.documentElement.style.webkitTouchCallout='none';";
constexpr double kAvatarTalkDelay = 1.0;

// Stops the pane's spinner when the pane has one, and switches the network-activity indicator off
// in either case.
void stopSpinner(PaneState& pane)
{
    if (pane.views().activityInd)
        pane.views().activityInd->stopAnimating();
    browser::setNetworkActivity(false);
}

}

PageCommands::PageCommands(ScreenPanes& panes, ScreenNotices& notices, const PageCommandsRoles& roles)
    : m_panes(panes),
      m_notices(notices),
      m_roles(roles)
{
}

browser::PageCommandGate* PageCommands::gate(int pane)
{
    // Panes 1..3 map to indexes 0..2; any other number yields null, which each wrapper below turns
    // into doing nothing or answering false.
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
    const int number = m_panes.paneNumberOf(webView);
    if (!m_panes.pane(number))
        return;
    // These checks run in this order, and the first three kinds go straight to their roles without
    // passing the gate; only system and edition commands reach the gate below.
    if (browser::isTranslationBatchMessage(message)) {
        m_roles.translation.translateBatch(number, message);
        return;
    }
    if (message == "x-twwebview://dom-loaded") {
        m_roles.panes.pageDOMLoaded(webView);
        return;
    }
    if (browser::isShortenMessage(message)) {
        m_roles.sharing.shortenLink(number, message);
        return;
    }
    if (!(browser::isSystemCommand(message) || browser::isEditionCommand(message)))
        return;
    browser::CommandOrigin origin;
    origin.route = browser::CommandRoute::ScriptMessage;
    // The gate checks a script message as a completion, so it is acted on only when the pane
    // awaited that exact word, and taking it uses the word up.
    if (takesCommand(number, message, origin))
        processURL(message);
}

bool PageCommands::processURL(const std::string& urlText)
{
    PageCommand command = browser::parsePageCommand(urlText);
    // The answer depends on the kind alone and is taken before validity is checked, so a refused
    // command still returns its kind's answer.
    bool answer = browser::pageCommandAnswer(command.kind);
    if (!command.valid) {
        // A feed's entry without a web address to open (an Atom entry's link that names no
        // relation counts as none) says so, where a tap on it would otherwise do nothing.
        if (command.kind == PageCommandKind::FeedItemDetail) {
            // The notice appears under the current pane's title, or under the general title when
            // no pane 1..3 is current.
            const int current = m_panes.currentPane();
            m_notices.notify(current >= 1 && current <= 3 ? browser::paneNoticeTitle(current) : std::string(ScreenNotices::kTellTitle),
                "This feed entry gives no web address to open.", 5.0);
        }
        return answer;
    }

    switch (command.kind) {
    case PageCommandKind::None:
        break;

    case PageCommandKind::TopSites:
        m_roles.panes.insertTopSites(m_panes.currentPane());
        break;

    case PageCommandKind::TranslateWhenReady:
        m_roles.translation.translatePagesThatMustTranslate();
        break;

    case PageCommandKind::ReaderFinished: {
        // Numbers 4..6 address panes 1..3 again: 5 means pane 2 with the reader-activated steps,
        // while 2 means pane 2 without them.
        int number = command.number > 3 ? command.number - 3 : command.number;
        PaneState& state = *m_panes.pane(number);
        browser::evaluateLater(state, kTouchCalloutScript);
        // For 4..6 the title is always shown; for 1..3 it is shown only while the pane is shown.
        if (command.number > 3 || browser::isPaneShown(state, number))
            browser::setHidden(state.views().title, false);
        browser::setHidden(state.views().webStop, true);
        if (command.number > 3)
            m_roles.reading.setReaderActivated(number, true);
        stopSpinner(state);
        // Reader mode ready in pane 1 or 2 keeps the page as a read-later item.
        if (command.number == 4 || command.number == 5)
            m_roles.reading.addCurrentPageToLibrary();
        // For 1 or 2 the cleaned page is then translated in that pane; for 3 it is read aloud
        // instead.
        if (command.number == 1 || command.number == 2)
            m_roles.translation.translateAfterClean(command.number);
        if (command.number == 3)
            m_roles.speech.readAloud(3);
        break;
    }

    case PageCommandKind::MemoryMonitor:
        m_roles.notices.startMemoryMonitor();
        break;

    case PageCommandKind::Talk:
        m_roles.speech.setSpeechLanguage("EnglishUs");
        if (command.language)
            m_roles.speech.speakRemotely(command.text, *command.language);
        break;

    case PageCommandKind::AvatarTalk:
        // When no language was sent it falls back to EnglishUs, and the text is spoken locally
        // after kAvatarTalkDelay.
        m_roles.speech.setSpeechLanguage(command.language.value_or("EnglishUs"));
        m_roles.speech.speakLocallyAfter(kAvatarTalkDelay, command.text);
        break;

    case PageCommandKind::HideAvatar:
        m_roles.avatar.hideAvatar();
        break;

    case PageCommandKind::ShowAvatar:
        // showAvatar is skipped when the avatar is already shown.
        if (!m_roles.avatar.isAvatarShown())
            m_roles.avatar.showAvatar();
        break;

    case PageCommandKind::PauseSpeech:
    case PageCommandKind::ResumeSpeech:
        m_roles.speech.pauseSpeech();
        break;

    case PageCommandKind::TranslationFinished: {
        // Uses the same mapping as the reader case, so 6 means pane 3, and numbers above 3 also
        // read the translated pane aloud.
        int number = command.number > 3 ? command.number - 3 : command.number;
        PaneState& state = *m_panes.pane(number);
        browser::setHidden(state.views().logoGoogle, true);
        m_roles.translation.setPaneTranslated(number, true);
        stopSpinner(state);
        if (browser::isPaneShown(state, number))
            browser::setHidden(state.views().title, false);
        browser::setHidden(state.views().webStop, true);
        m_roles.translation.translationFinished(number);
        if (command.number > 3)
            m_roles.speech.readAloud(number);
        break;
    }

    case PageCommandKind::ShortenFinished:
        // urlText is passed on only to be logged.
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
    // The old load is stopped quietly before the pane's bookkeeping is reset for the new address.
    m_roles.panes.stopQuietly(pane);
    pane.prepareForLoad(address);
}

void PageCommands::shareShortLink(const std::string& urlText, const std::string& text, const std::string& link)
{
    platform::log(format("shorten Bitly urlstring: %@", urlText));
    std::string message;
    // While sketching, the message is the sketch link, taken before the sketch is closed below;
    // otherwise it is the text sent, or the selected web text when the command sent none.
    if (m_roles.sketch.isSketching()) {
        message = format("Lumorande Sketch: %@ ", m_roles.sketch.takeSketchLink());
    } else {
        message = text.empty() ? m_roles.sharing.selectedWebText() : text;
    }
    std::string address = browser::microblogShareAddress(message, link);
    platform::log(format("Twitter query: %@", address));

    if (m_roles.sketch.isSketching())
        m_roles.sketch.closeSketch();

    // Choosing the target pane: while a document is being edited, typing ends and the share goes
    // to pane 3. When the current pane is neither 1 nor 3, it goes to pane 3, revealed first if
    // hidden, with the toolbar animation after the busy state. Otherwise it goes to pane 2,
    // revealed if hidden.
    int target = 2;
    bool splitAfterBusy = false;
    if (m_roles.document.isEditingDocument()) {
        m_roles.document.endDocumentTyping();
        m_roles.panes.setCurrentPane(3);
        m_roles.bars.contextToolBarAnimation();
        target = 3;
    } else if (m_panes.currentPane() != 1 && m_panes.currentPane() != 3) {
        if (m_panes.pane(3)->views().browserView && m_panes.pane(3)->views().browserView->isHidden())
            m_roles.bars.toggleBrowserView(3);
        target = 3;
        splitAfterBusy = true;
    } else if (m_panes.pane(2)->views().browserView && m_panes.pane(2)->views().browserView->isHidden()) {
        m_roles.bars.toggleBrowserView(2);
    }
    PaneState& state = *m_panes.pane(target);
    browser::showBusy(state);
    if (splitAfterBusy)
        m_roles.bars.contextToolBarAnimation();
    prepareForLoad(state, address);
    // An empty message gives no address and so nothing to load.
    if (auto url = net::parseWebAddress(address); url && state.views().webView)
        state.views().webView->loadRequest(browser::pageRequest(*url));
    // The selected text is cleared whether or not anything was loaded.
    m_roles.sharing.clearSelectedWebText();
}

void PageCommands::openFeedItem(const std::string& itemURL, int feedPane)
{
    platform::log(format("Process URL components: %@ URLString %@ ", itemURL, std::to_string(feedPane)));
    auto url = net::parseWebAddress(itemURL);
    // These checks repeat the parser's, so a direct call with an unparsable address or a pane
    // outside 1..3 does nothing.
    if (!url || feedPane < 1 || feedPane > 3)
        return;
    // The item opens beside its feed: feed pane 2 sends it to pane 3, and feed pane 1 or 3 sends
    // it to pane 2.
    int target = feedPane == 2 ? 3 : 2;
    int current = feedPane;
    PaneState& item = *m_panes.pane(target);
    m_roles.panes.stopQuietly(item);
    browser::setHidden(item.views().download, true);
    browser::setHidden(m_roles.bars.readAloudButton(), true);
    // Before loading, the target pane leaves reader and feed-page state and is marked as
    // translated.
    m_roles.reading.setReaderActivated(target, false);
    m_roles.reading.leaveFeedPage(target);
    browser::setHidden(item.views().logoGoogle, true);
    m_roles.translation.setPaneTranslated(target, true);
    browser::setHidden(m_roles.bars.feedButton(), true);
    // The feed's pane becomes current and shows its resting state, while the item pane shows busy
    // and its tab is selected.
    m_roles.panes.setCurrentPane(current);
    m_roles.bars.contextToolBarAnimation();
    browser::showResting(*m_panes.pane(current), current);
    prepareForLoad(item, itemURL);
    browser::showBusy(item);
    m_roles.bars.showSelectedTab(target);
    if (item.views().webView)
        item.views().webView->loadRequest(browser::pageRequest(*url));
}
