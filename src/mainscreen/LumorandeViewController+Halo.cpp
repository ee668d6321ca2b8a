// The controller's side of the halo (Halo), the sheets it opens (CommandSheetActions) and
// sharing (Sharing), with the shortening of a shared link: their operations forwarded, and
// what they ask of the screen.

#include "mainscreen/LumorandeViewController.h"

#include "browser/CommandSheet.h"
#include "browser/LinkShortening.h"
#include "browser/LookUps.h"
#include "browser/PageCommandGate.h"
#include "browser/PageTranslator.h"
#include "browser/PaneControls.h"
#include "cloudstore/CloudStoreCommands.h"
#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/Sharing.h"
#include "utilities/HTMLText.h"

#include "platform/net/URL.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

#include <algorithm>

using namespace platform;

// ======================================================================================
// The halo's place on the main screen, and that of the sheets it opens: their operations
// handed to Halo (Halo.h) and CommandSheetActions (CommandSheet.h), and what they ask of
// the rest of the screen.
// ======================================================================================

namespace {

// Seconds between a sheet asking to save a page for reading later and the save itself.
constexpr double kReadLaterDelay = 0.1;

// The screen in every role the halo asks of it.
class HaloScreen final : public HaloWindow,
                         public HaloControls,
                         public HaloPanes,
                         public HaloBrowserTools,
                         public HaloReading,
                         public HaloTranslation,
                         public HaloLookUps,
                         public HaloFeatures,
                         public HaloDocument,
                         public HaloDocumentOutput,
                         public HaloSketch,
                         public HaloLibrary,
                         public HaloPageSharing,
                         public HaloTextSharing,
                         public HaloTellAFriend {
public:
    // Holds only a reference to the controller and answers each halo role from the controller's
    // parts at call time. makeHalo gives the Halo a shared owner of this object.
    explicit HaloScreen(LumorandeViewController& controller) : m_c(controller) { }

    // ---- The window ----
    std::shared_ptr<View> mainView() override { return m_c.view(); }
    // True while the app is still booting.
    bool isBooting() const override { return m_c.sessionLifeCycle().bootingLumorande(); }
    void showCortain() override { m_c.curtains().showCortain(); }
    void hideCortain() override { m_c.curtains().hideCortain(); }

    // ---- The controls ----
    HaloSender senderKind(const Button& sender) const override
    {
        // A button matches only by address and only when it exists, so a missing button never
        // matches the sender.
        auto is = [&sender](const auto& button) { return button && button.get() == &sender; };
        // The checks run in a fixed order: document read-aloud, search, page read-aloud, any pane
        // halo, then extensions. A sender matching none of them is Other.
        if (is(m_c.documentEditor().readAloudButton()))
            return HaloSender::DocumentReadAloud;
        if (is(m_c.webPanes().views().searchButton))
            return HaloSender::Search;
        if (is(m_c.webPanes().views().readAloudButton))
            return HaloSender::PageReadAloud;
        bool paneHalo = is(m_c.webPanes().views().haloBrowserMenu);
        // A pane halo is either the panes' shared halo menu or the halo button of any of the three
        // panes.
        for (int number = 1; number <= 3; ++number)
            paneHalo = paneHalo || is(m_c.webPanes().pane(number)->views().haloBrowserMenuButton);
        if (paneHalo)
            return HaloSender::PaneHalo;
        return is(m_c.webPanes().views().haloExtensionsMenu) ? HaloSender::Extensions : HaloSender::Other;
    }
    Point locationTap() const override { return m_c.pageGestures().locationTap(); }
    void setLocationTap(Point point) override { m_c.pageGestures().setLocationTap(point); }
    bool isTypingInLauncherField() const override { return m_c.launcher().isTypingInField(); }
    // Only the panes' read-aloud button is disabled, and only if it exists.
    void disablePageReadAloudButton() override
    {
        if (m_c.webPanes().views().readAloudButton)
            m_c.webPanes().views().readAloudButton->setEnabled(false);
    }

    // ---- The panes ----
    std::optional<HaloPaneMenu> currentPaneMenu() const override
    {
        // With no current pane the halo gets no pane menu at all.
        const PaneState* pane = m_c.webPanes().pane(m_c.webPanes().currentLumorandeViewId());
        if (!pane)
            return std::nullopt;
        // The pane's history decides whether it can go back or forward.
        return HaloPaneMenu { pane->views().webView, pane->history().canGoBack(), pane->history().canGoForward(), pane->isReadable(),
            pane->isRSSable(), m_c.pageTranslator().isTranslatable(m_c.webPanes().currentLumorandeViewId()) };
    }
    // True when the current pane shows either a reader page or a feed.
    bool isCurrentPaneInReaderOrFeed() const override
    {
        const int current = m_c.webPanes().currentLumorandeViewId();
        return m_c.readingList().isReaderActivated(current) || m_c.readingList().isRSSActivated(current);
    }
    void showSelectedTab(int pane) override { m_c.webPanes().showSelectedTab(pane); }
    void browserBack(int pane) override { m_c.webPanes().browserBack(pane); }
    void browserForward(int pane) override { m_c.webPanes().browserForward(pane); }
    void reload_webView(int pane) override { m_c.webPanes().reload_webView(pane); }

    // ---- The browser's tools ----
    void openURLInWindow(const std::string& url) override { m_c.webPanes().openURLInWindow(url); }
    void openLinkInAnotherPane(const std::string& url) override { m_c.webPanes().openLinkInAnotherPane(url); }
    void showNewURLBar() override { m_c.urlBar().showNewURLBar(); }
    void showFindOnPage() override { m_c.showFindOnPage(); }
    void delHistory() override { m_c.webPanes().delHistory(); }
    void delCookies() override { m_c.webPanes().delCookies(); }

    // ---- The reading list ----
    void readRSS(int pane) override { m_c.readingList().readRSS(pane); }
    void readerWebsite(int pane, bool thenTranslateOrReadAloud) override
    {
        using FollowUp = ReadingList::ReaderFollowUp;
        // A true flag asks the reader to translate or read aloud the cleaned page afterwards;
        // false keeps it as it is.
        m_c.readingList().readerWebsite(pane, thenTranslateOrReadAloud ? FollowUp::TranslateOrReadAloud : FollowUp::Keep);
    }
    // Before the save, the pane's title gets a saving message and is then hidden, its activity
    // spinner starts, and the app's network activity indicator is turned on. Only then does the
    // reading list save the page.
    void saveReadLaterOffline(int number) override
    {
        PaneState* pane = m_c.webPanes().pane(number);
        if (pane->views().title)
            pane->views().title->setText("Saving current Web Page in your ReadLater Library...");
        if (pane->views().activityInd)
            pane->views().activityInd->startAnimating();
        Application::shared().setNetworkActivityIndicatorVisible(true);
        if (pane->views().title)
            pane->views().title->setHidden(true);
        m_c.readingList().saveReadLaterOffline(number);
    }
    // Pane 3 is cleaned first; the cleaned page is then read aloud.
    void readAloudWebPage() override { m_c.readingList().readerWebsite(3, ReadingList::ReaderFollowUp::TranslateOrReadAloud); }

    // ---- Translation ----
    // Pane 3 holds the document's translation.
    void translateWebsite(int pane) override
    {
        // Any other pane number translates that pane's own web page.
        if (pane == 3)
            m_c.pageTranslator().translateDocument();
        else
            m_c.pageTranslator().translateWebsite(pane);
    }
    void refreshTranslationTargets() override { m_c.pageTranslator().refreshTranslationTargets(); }
    std::optional<std::set<std::string>> translationTargets() override { return m_c.pageTranslator().translationTargets(); }
    // Returns the translator's own answer for the given key.
    bool tellUnreachableTranslation(const std::string& key) override { return m_c.pageTranslator().tellUnreachableTranslation(key); }
    std::string firstTranslationLanguage() const override { return m_c.pageTranslator().firstTranslationLanguage(); }
    void setFirstTranslationLanguage(const std::string& code) override { m_c.pageTranslator().setFirstTranslationLanguage(code); }

    // ---- Look-ups ----
    void googleContextMenu() override { m_c.lookUps().searchEngine(); }
    // Each search context menu goes to its own look-up: the first to the search engine, the
    // encyclopedia item to encyclopedia and the dictionary item to dictionary.
    void bingContextMenu() override { m_c.lookUps().bing(); }
    void yahooContextMenu() override { m_c.lookUps().yahoo(); }
    void wikiContextMenu() override { m_c.lookUps().encyclopedia(); }
    void dictionaryContextMenu() override { m_c.lookUps().dictionary(); }

    // ---- Speech and the look-ups' sites ----
    ReadAloud& readAloud() override { return m_c.readAloudFeature(); }
    LookUps& lookUps() override { return m_c.lookUps(); }

    // ---- The open document ----
    bool isEditingDocument() const override { return m_c.documentEditor().isEditing(); }
    std::string documentText() const override { return m_c.documentEditor().text(); }
    // Resigning first responder ends typing in the document; nothing happens without a text view.
    void endDocumentTyping() override
    {
        if (m_c.documentEditor().textView())
            m_c.documentEditor().textView()->resignFirstResponder();
    }
    void scribelContextMenuL() override { m_c.documentEditor().scribelContextMenuL(); }
    void scribelContextMenu() override { m_c.documentEditor().scribelContextMenu(); }
    void createNewScribel() override { m_c.createNewScribel(); }
    void undoTextView() override { m_c.documentEditor().undoTextView(); }
    void redoTextView() override { m_c.documentEditor().redoTextView(); }
    void emailScribel() override { m_c.documentEditor().emailScribel(); }
    void emailPDFScribel() override { m_c.documentEditor().emailPDFScribel(); }
    void printScribel() override { m_c.documentEditor().printScribel(); }
    void previewHTMLScribel() override { m_c.documentEditor().previewHTMLScribel(); }
    void copyScribel() override { m_c.documentEditor().copyScribel(); }

    // ---- The sketch ----
    void toggleSkecthEditor() override { m_c.sketch().toggleEditor(); }
    void copySketch() override { m_c.sketch().copy(); }
    // The sketch is mailed as a picture rendered with the Mail sizing rules of sketchImage.
    void emailSketch() override { m_c.sketch().email(m_c.sketchImage(LumorandeViewController::SketchImageUse::Mail)); }
    void loadSketchFromPhotos() override { m_c.sketch().loadFromPhotos(); }
    void saveSketchInPhotos() override { m_c.sketch().saveInPhotos(); }

    // ---- The launcher, the library and the cloud store ----
    void toggleLauncher() override { m_c.launcher().toggleLauncher(); }
    void addNewIcon() override { m_c.addNewIcon(); }
    void showSavedDocuments() override { m_c.launcher().showSavedDocuments(); }
    void toCloudStore() override { m_c.cloudStoreCommands().toCloudStore(); }
    void unlinkCloudStore() override { m_c.cloudStoreCommands().unlinkCloudStore(); }

    // ---- Sharing ----
    void emailWebsite(int pane) override { m_c.sharing().emailWebsite(pane); }
    void twitterWebsite(int pane) override { m_c.sharing().twitterWebsite(pane); }
    void facebookWebsite(int pane) override { m_c.sharing().facebookWebsite(pane); }
    void shareWebsiteWith(int pane) override { m_c.sharing().shareWebsite(pane); }
    // Goes through the controller, which escapes the selected web text as HTML before mailing it.
    void emailContextMenu() override { m_c.emailContextMenu(); }
    void emailSelectionMarkup(const std::string& selectionHTML) override { m_c.sharing().emailSelectionMarkup(selectionHTML); }
    void twitterContextMenu() override { m_c.sharing().twitterSelection(); }
    void facebookContextMenu() override { m_c.sharing().facebookSelection(); }
    void shareSelectedTextWith() override { m_c.sharing().shareSelectedText(); }
    void shareDocumentTextWith() override { m_c.sharing().shareDocumentText(); }
    void sendTellAFriendEmail() override { m_c.sharing().sendTellAFriendEmail(); }
    void sendFeedbackEmail() override { m_c.sharing().sendFeedbackEmail(); }
    void postTellAFriendTwitter() override { m_c.sharing().postTellAFriendTwitter(); }
    void postTellAFriendFacebook() override { m_c.sharing().postTellAFriendFacebook(); }

private:
    LumorandeViewController& m_c;
};

// The screen as the sheets' commands see it.
class SheetScreen final : public CommandSheetAllRoles {
public:
    // The sheets' view of the screen. Like HaloScreen, it reads the controller at call time and is
    // kept alive by the CommandSheetActions that makeSheetActions builds.
    explicit SheetScreen(LumorandeViewController& controller) : m_c(controller) { }

    // A sheet opened while painting the sketch can tell from this.
    bool isPaintingSketch() const override { return m_c.sketch().isPaintingMode(); }
    void hideCortain() override { m_c.curtains().hideCortain(); }
    // The halo's selected web tags string is parsed into the link, text and image source under the
    // finger, moved into the sheet's elements.
    SheetPressedElements pressedElements() const override
    {
        auto tags = Halo::parseWebTags(m_c.halo().selectedWebTagsString());
        return { std::move(tags.href), std::move(tags.text), std::move(tags.imgSrc) };
    }
    // Closing a sheet clears the halo's contextual sheet flag, which setContextualSheetVisible set
    // when the sheet opened.
    void sheetClosed() override { m_c.halo().setContextualSheetVisible(false); }

    // Confirms the launcher's pending deletion as if its current confirmation button had been
    // pressed.
    void deletePendingDocument() override { m_c.launcher().didPressDeleteIconButton2(m_c.launcher().currentDeleteConfirmationButton()); }
    // Does nothing when the launcher has no background view.
    void setLauncherBackground(const std::shared_ptr<Image>& picture) override
    {
        if (m_c.launcher().views().launcherBackground)
            m_c.launcher().views().launcherBackground->setImage(picture);
    }

    // Registers that pane number as waiting for a ShortenFinished completion. shortenLink later
    // needs that completion and ignores a message without it.
    void awaitShortenedLink(int number) override { m_c.pageCommands().awaitCompletion(number, browser::PageCommandKind::ShortenFinished); }
    const InPageScripts& inPageScripts() const override { return m_c.inPageScripts(); }
    // Runs the save kReadLaterDelay later, named "saveReadLaterOffline" with the pane as argument.
    // The lambda captures the pane number and reaches the reading list through the controller it
    // is given.
    void saveReadLaterOfflineSoon(int pane) override
    {
        afterDelay(m_c, kReadLaterDelay, "saveReadLaterOffline", Value(pane),
            [pane](LumorandeViewController& self) { self.readingList().saveReadLaterOffline(pane); });
    }
    void openURLInNewWindow(const std::string& url) override { m_c.webPanes().openURLInNewWindow(url); }
    void facebookPostLink_textLink(const std::string& link, const std::string& text) override
    {
        m_c.sharing().facebookPostLink(link, text);
    }
    void emailLinkContextMenu_textLink(const std::string& link, const std::string& text) override { m_c.sharing().emailLink(link, text); }

    // Sheets use this to tell whether a document is open at all.
    bool hasDocumentTextView() const override { return m_c.documentEditor().textView() != nullptr; }
    std::string documentText() const override { return m_c.documentEditor().text(); }
    bool isDocumentMaximized() const override { return m_c.documentEditor().isscribelMaximized(); }
    // The text is spoken remotely in the given language by read-aloud.
    void makeRemoteTTS_lang(const std::string& text, const std::string& language) override
    {
        m_c.readAloudFeature().makeRemoteTTS_lang(text, language);
    }
    void emailScribel() override { m_c.documentEditor().emailScribel(); }
    void previewHTMLScribel() override { m_c.documentEditor().previewHTMLScribel(); }
    void maximizeMinimizeScribel() override { m_c.documentEditor().maximizeMinimizeScribel(); }
    void minimizeScribelToolbar() override { m_c.documentEditor().minimizeScribelToolbar(); }

private:
    LumorandeViewController& m_c;
};

}

// The screen is made shared and given twice: its roles for the Halo to call, and the pointer
// itself, which keeps the screen alive while the Halo holds it.
std::unique_ptr<Halo> LumorandeViewController::makeHalo()
{
    auto screen = std::make_shared<HaloScreen>(*this);
    return std::make_unique<Halo>(webPanes(), device(), notices(), HaloRoles::playedBy(*screen), screen);
}

// The about screen belongs to the halo; the controller only forwards.
void LumorandeViewController::showAboutScreen()
{
    halo().showAboutScreen();
}

// The document's context text menu speaks the selection through read-aloud's talkContextMenu.
void LumorandeViewController::didPressScribelContextTextMenu()
{
    readAloudFeature().talkContextMenu();
}

// Same pattern as makeHalo: the sheet actions get the screen's roles and a shared owner of the
// screen.
std::shared_ptr<CommandSheetActions> LumorandeViewController::makeSheetActions()
{
    auto screen = std::make_shared<SheetScreen>(*this);
    return std::make_shared<CommandSheetActions>(webPanes(), device(), notices(), CommandSheetRoles::playedBy(*screen), screen);
}

// ======================================================================================
// The main screen's side of sharing: its operations, forwarded to the sharing feature, the
// panes' links that sharing and the mails read, and what sharing asks of the screen.
// ======================================================================================

namespace {

// The reader page keeps the article's own address in its title's link.
constexpr const char* kReaderTitleLinkScript = "document.getElementById('ktitle').getAttribute('href')";

// The screen in each of the parts sharing asks of it.
class ControllerSharingHost final : public SharingAllRoles {
public:
    // Sharing's view of the screen. makeSharing keeps it alive through m_sharingScreen, since
    // Sharing itself is given only its roles.
    explicit ControllerSharingHost(LumorandeViewController& controller) : m_c(controller) { }

    std::shared_ptr<View> mainView() override { return m_c.view(); }
    // A weak, type-erased pointer to the controller lets sharing check that the screen still
    // exists without owning it.
    std::weak_ptr<const void> screenLifetime() override { return m_c.sharedAs<LumorandeViewController>(); }

    // Mail composers are always presented modally and animated.
    void presentMailComposer(const std::shared_ptr<MailComposeViewController>& composer) override
    {
        m_c.presentModalViewController(composer, true);
    }

    // The composer dismisses itself, animated.
    void dismissMailComposer(MailComposeViewController& composer) override { composer.dismissModalViewControllerAnimated(true); }
    void relayOutPanes() override { m_c.paneLayout().resizeWebViews(); }

    void showCurtain() override { m_c.curtains().showCortain(); }
    void hideCurtain() override { m_c.curtains().hideCortain(); }

    bool isEditingDocument() const override { return m_c.documentEditor().isEditing(); }
    bool isDocumentMaximized() const override { return m_c.documentEditor().isscribelMaximized(); }
    void toggleDocumentMaximized() override { m_c.documentEditor().maximizeMinimizeScribel(); }
    std::string documentTitle() const override { return m_c.documentEditor().title(); }

    std::string documentText() const override { return m_c.documentEditor().text(); }

    // Empty when there is no text view or the selection has zero length; otherwise the selected
    // text.
    std::string documentSelection() const override
    {
        auto& textView = m_c.documentEditor().textView();
        return textView && textView->selectedRange().length > 0 ? textView->selectedText() : std::string();
    }

    void endDocumentEditing() override
    {
        if (m_c.documentEditor().textView())
            m_c.documentEditor().textView()->resignFirstResponder();
    }

    bool isSketching() const override { return m_c.sketch().isPaintingMode(); }
    void toggleSketch() override { m_c.sketch().toggleEditor(); }

    std::string selectedWebText() const override { return m_c.halo().selectedWebText(); }
    void setSelectedWebText(const std::string& text) override { m_c.halo().setSelectedWebText(text); }

    void setCurrentPane(int pane) override { m_c.webPanes().setCurrentLumorandeViewId(pane); }
    // A pane exists exactly when the pane lookup returns one.
    bool isPane(int pane) const override { return m_c.webPanes().pane(pane) != nullptr; }

    std::string paneTitle(int pane) const override
    {
        const PaneState* state = m_c.webPanes().pane(pane);
        return state && state->views().title ? state->views().title->text() : std::string();
    }

    void updateAddressBar() override { m_c.urlBar().updateURLTextField(); }

    // No address field gives nullopt, while an empty field gives an empty string, so callers can
    // tell the two apart.
    std::optional<std::string> addressBarText() const override
    {
        if (const auto& field = m_c.urlBar().addressField())
            return field->text();
        return std::nullopt;
    }

    // An unknown pane is never in reader mode, whatever the reading list says.
    bool isReaderShown(int pane) const override
    {
        const PaneState* state = m_c.webPanes().pane(pane);
        return state && m_c.readingList().isReaderActivated(pane);
    }

    std::string paneLink(int pane, bool feedModeToo) const override { return m_c.paneLink(pane, feedModeToo); }
    std::string paneLoadedAddress(int pane) const override { return m_c.paneLoadedAddress(pane); }
    std::string paneArticleLink(int pane) override { return m_c.paneArticleLink(pane); }

    // Pane 1 is never toggled. Another pane is toggled only when it exists and is not shown, so a
    // hidden pane 3 is brought back and a shown one is left alone.
    void showPaneIfHidden(int pane) override
    {
        const PaneState* state = m_c.webPanes().pane(pane);
        if (state && pane != 1 && !browser::isPaneShown(*state, pane))
            m_c.paneLayout().toggleBrowserView(pane);
    }

    void prepareSharePagePane(int pane, const std::string& address) override { m_c.prepareSharePagePane(pane, address); }

    void loadInPane(int pane, const std::string& address) override
    {
        // Nothing loads when the pane or its web view is missing.
        PaneState* state = m_c.webPanes().pane(pane);
        // An empty text gives no address, and so nothing to load.
        if (auto url = net::URL::parse(address); url && state && state->views().webView)
            state->views().webView->loadRequest(browser::pageRequest(*url));
    }

    // The pane is always reset, with the parsed page request or with no request at all when the
    // address does not parse.
    void loadInFreshView(int pane, const std::string& address) override
    {
        auto url = net::URL::parse(address);
        m_c.webPanes().delayedReset(pane, url ? std::optional<net::URLRequest>(browser::pageRequest(*url)) : std::nullopt);
    }

    // The sharing feature's command URLs are handled by the page commands, like those coming from
    // pages.
    void processCommandURL(const std::string& url) override { m_c.pageCommands().processURL(url); }

private:
    LumorandeViewController& m_c;
};

}

// The screen is kept as a shared member because Sharing receives only its roles() and would
// otherwise lose what they refer to.
void LumorandeViewController::makeSharing()
{
    auto screen = std::make_shared<ControllerSharingHost>(*this);
    m_sharingScreen = screen;
    m_sharing = std::make_unique<Sharing>(webPanes(), device(), notices(), screen->roles());
}

// MARK: The panes' links

std::string LumorandeViewController::paneLink(int number, bool feedModeToo) const
{
    // An unknown pane has no link.
    const PaneState* state = webPanes().pane(number);
    if (!state)
        return {};
    // No reading list yet: no pane has shown a feed or a page in reader mode.
    const bool isReaderActivated = m_readingList && m_readingList->isReaderActivated(number);
    const bool isRSSActivated = m_readingList && m_readingList->isRSSActivated(number);
    // Reader mode always uses the pane's currentURL; feed mode does so only when feedModeToo is
    // set. For example, pane 2 showing a feed with feedModeToo false gives the web view's loaded
    // address.
    if (isReaderActivated || (feedModeToo && isRSSActivated))
        return state->currentURL();
    return paneLoadedAddress(number);
}

// The absolute string of the web view's current request; empty when the pane, its web view or its
// request is missing.
std::string LumorandeViewController::paneLoadedAddress(int number) const
{
    const PaneState* state = webPanes().pane(number);
    auto request = state && state->views().webView ? state->views().webView->request() : std::nullopt;
    return request ? request->url().absoluteString() : std::string();
}

// Runs the reader title script in the pane. A page without that link returns an empty string,
// which falls back to the loaded address.
std::string LumorandeViewController::paneArticleLink(int number)
{
    PaneState* state = webPanes().pane(number);
    if (!state)
        return {};
    std::string link = browser::evaluate(*state, kReaderTitleLinkScript);
    return link.empty() ? paneLoadedAddress(number) : link;
}

// The pane number must name an existing pane, since it is used without a check. The pane is shown
// busy and the context toolbar animated, then loading is stopped quietly through the pane web
// delegate before the pane is prepared to load the address.
void LumorandeViewController::prepareSharePagePane(int number, const std::string& address)
{
    PaneState& state = *webPanes().pane(number);
    browser::showBusy(state);
    paneLayout().contextToolBarAnimation();
    browser::stopQuietly(state, paneWebDelegate());
    state.prepareForLoad(address);
}

// MARK: Forwards

void LumorandeViewController::emailContextMenu()
{
    // The selection is escaped as HTML text first, so its characters reach the mail as text and
    // not as markup.
    m_sharing->emailSelectionMarkup(escapeHTMLText(halo().selectedWebText()));
}

void LumorandeViewController::shortenLink(int number, const std::string& message)
{
    PaneState* state = webPanes().pane(number);
    if (!state)
        return;
    auto asked = browser::parseShortenMessage(message);
    if (!asked || !pageCommands().takeCompletion(number, browser::PageCommandKind::ShortenFinished))
        return;

    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    sharing().shortenLink(asked->link, [weak, text = asked->text](const std::string& link) {
        if (auto self = weak.lock())
            self->pageCommands().shareShortLink("lumorande://shortenFinished::" + text + "::" + link, text, link);
    });
}
