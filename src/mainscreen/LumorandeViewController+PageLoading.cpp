// The controller's side of what goes into and comes out of the panes' pages: the load
// filter and page-load events (LoadFilter), the in-page command URLs (PageCommands), and
// page and document translation (PageTranslator).

#include "mainscreen/LumorandeViewController.h"

#include "browser/LoadFilter.h"
#include "browser/PageCommands.h"
#include "browser/PageTranslator.h"
#include "browser/PaneControls.h"
#include "browser/PaneWebDelegate.h"
#include "mainscreen/ControllerDelayedCall.h"

#include "platform/net/URL.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;

// ======================================================================================
// The load filter's place on the main screen: what the filter needs of the screen, and the
// panes' web-view delegate, which hands loads to the filter, script messages to the in-page
// commands and secondary clicks to the page gestures.
// ======================================================================================

namespace {

// The screen in each of the parts the load filter asks of it but the panes' feed and reader
// modes, which the reading list plays itself.
class ScreenForLoadFilter final : public LoadFilterPanes,
                                  public LoadFilterBars,
                                  public LoadFilterAttention,
                                  public LoadFilterNotices,
                                  public LoadFilterCommands {
public:
    // Holds a plain reference to the controller, so it must not outlive it; makeLoadFilter keeps
    // the shared copy in m_loadFilterScreen.
    explicit ScreenForLoadFilter(LumorandeViewController& controller) : c(controller) { }

    // The role slots are positional: this object fills five of them, and the fifth slot, feed and
    // reader modes, goes to readingList(). That accessor builds the ReadingList on first use, so
    // calling roles() may create it, and that needs m_webPanesHost in place.
    LoadFilterRoles roles() { return { *this, *this, *this, *this, c.readingList(), *this }; }

    void setCurrentPane(int number) override { c.webPanes().setCurrentLumorandeViewId(number); }
    // Hands out a weak pointer, so the filter can reach the delegate without keeping it alive; it
    // empties once the controller drops m_paneWebDelegate.
    std::weak_ptr<WebViewDelegate> webDelegate() override { return c.paneWebDelegate(); }
    // Stops the pane's load through the browser helper, giving it the same delegate the panes' web
    // views use.
    void stopQuietly(PaneState& state) override { browser::stopQuietly(state, c.paneWebDelegate()); }
    // The request goes to the panes' delayed reset rather than straight to the web view, so the
    // pane restarts on its own schedule.
    void delayedReset(int number, const net::URLRequest& request) override { c.webPanes().delayedReset(number, request); }
    std::optional<std::string> baseurl(WebView& webView) override { return c.baseurl(webView); }
    void resizeWebViews() override { c.paneLayout().resizeWebViews(); }
    void updateBrowserBackForwardButtons() override { c.webPanes().updateBrowserBackForwardButtons(); }
    void updateBrowsersUINoNetwork() override { c.webPanes().updateBrowsersUINoNetwork(); }
    void trySearchGoogle() override { c.urlBar().trySearchGoogle(); }
    void processURL(const std::string& address) override { c.pageCommands().processURL(address); }
    // Lets the page commands decide whether an address is one of their in-page command URLs for
    // that pane and origin; a true answer means they have taken it and the filter should not load
    // it.
    bool takesCommand(int number, std::string_view address, const browser::CommandOrigin& origin) override
    {
        return c.pageCommands().takesCommand(number, address, origin);
    }

    bool isHaloMenuVisible() const override { return c.halo().isMenuVisible(); }
    bool isEditingMail() const override { return c.sharing().isEditingMail(); }
    bool isTypingInLauncher() const override { return c.launcher().isTypingInField(); }
    bool isPreviewingDocument() const override { return c.documentEditor().isPreviewingScribel(); }
    void endDocumentPreview() override { c.documentEditor().endPreviewing(); }
    void hideFrontalWhiteCortain() override { c.curtains().hideFrontalWhiteCortain(); }

    // The composer is handed to sharing before it is presented (animated), so sharing already has
    // it when the modal view appears.
    void presentMailComposer(const std::shared_ptr<MailComposeViewController>& composer) override
    {
        c.sharing().takeReportOf(*composer);
        c.presentModalViewController(composer, true);
    }

    // Does nothing when the URL bar has no address field.
    void setURLBarText(const std::string& text) override
    {
        if (c.urlBar().addressField())
            c.urlBar().addressField()->setText(text);
    }
    // Returns nullopt when there is no address field or when addressForTypedText makes no address
    // of the typed text; otherwise it returns the host of the address built from that text.
    std::optional<std::string> URLBarHost() override
    {
        if (!c.urlBar().addressField())
            return std::nullopt;
        auto typed = LumorandeViewController::addressForTypedText(c.urlBar().addressField()->text());
        return typed ? std::optional<std::string>(typed->host()) : std::nullopt;
    }
    // The button getters return whatever the panes' views hold, which may be an empty pointer.
    std::shared_ptr<Button> addFavoriteButton() override { return c.webPanes().views().browserAddFavoriteButton; }
    std::shared_ptr<Button> feedButton() override { return c.webPanes().views().RSSButton; }
    std::shared_ptr<Button> readerButton() override { return c.webPanes().views().readerButton; }
    std::shared_ptr<Button> readAloudButton() override { return c.webPanes().views().readAloudButton; }
    const std::string& utilitiesScript() const override { return c.inPageScripts().utilsJS(); }
    // Records the translated flag with the translator, which keeps the per-pane state.
    void setPaneTranslated(int number, bool translated) override { c.pageTranslator().setTranslated(number, translated); }

private:
    LumorandeViewController& c;
};

}

// The filter is given only the roles taken from the screen, so the controller holds the screen
// itself in m_loadFilterScreen to keep it alive alongside the filter.
void LumorandeViewController::makeLoadFilter()
{
    auto screen = std::make_shared<ScreenForLoadFilter>(*this);
    m_loadFilterScreen = screen;
    m_loadFilter = std::make_shared<LoadFilter>(webPanes(), device(), notices(), screen->roles());
}

void LumorandeViewController::makePaneWebDelegate()
{
    // The delegate routes work to three helpers in a fixed order: loads to the filter, script
    // messages to the page commands and secondary clicks to the page gestures. All three must be
    // obtainable when this runs.
    m_paneWebDelegate = std::make_shared<PaneWebDelegate>(PaneWebDelegateRoles { loadFilter(), pageCommands(), pageGestures() });
}

std::weak_ptr<WebViewDelegate> LumorandeViewController::paneWebDelegate() const
{
    // Converts the owning m_paneWebDelegate to a weak pointer; callers such as the web views'
    // setDelegate get no ownership.
    return m_paneWebDelegate;
}

// ======================================================================================
// The in-page commands' place on the main screen: the command operations handed to
// PageCommands, and what the commands need of the screen.
// ======================================================================================

namespace {

// The screen in every part the page commands ask of it.
class ScreenForPageCommands final : public PageCommandsAllRoles {
public:
    // Same reference rule as the load filter's screen; makePageCommands keeps this one in
    // m_pageCommandsScreen.
    explicit ScreenForPageCommands(LumorandeViewController& controller) : c(controller) { }

    void setCurrentPane(int number) override { c.webPanes().setCurrentLumorandeViewId(number); }
    void stopQuietly(PaneState& state) override { browser::stopQuietly(state, c.paneWebDelegate()); }
    void contextToolBarAnimation() override { c.paneLayout().contextToolBarAnimation(); }
    void toggleBrowserView(int number) override { c.paneLayout().toggleBrowserView(number); }
    void showSelectedTab(int number) override { c.webPanes().showSelectedTab(number); }
    std::shared_ptr<Button> readAloudButton() override { return c.webPanes().views().readAloudButton; }
    std::shared_ptr<Button> feedButton() override { return c.webPanes().views().RSSButton; }
    void setReaderActivated(int number, bool activated) override { c.readingList().setReaderActivated(number, activated); }
    void leaveFeedPage(int number) override { c.readingList().setRSSActivated(number, false); }
    void setPaneTranslated(int number, bool translated) override { c.pageTranslator().setTranslated(number, translated); }

    // The raw message string from the page goes unchanged to the translator, which parses it.
    void translateBatch(int number, const std::string& message) override { c.pageTranslator().translateBatch(number, message); }
    // A DOM-loaded command from the page is handed to the load filter's _DOMLoaded for that web
    // view, so the filter learns of it through the command channel.
    void pageDOMLoaded(WebView& webView) override { c.loadFilter()._DOMLoaded(webView); }
    void shortenLink(int number, const std::string& message) override { c.shortenLink(number, message); }

    // Maps the command's name onto the controller's insertHTMLTopVisits for that pane.
    void insertTopSites(int number) override { c.insertHTMLTopVisits(number); }
    void translateAfterClean(int number) override { c.pageTranslator().translateAfterClean(number); }
    void translatePagesThatMustTranslate() override { c.pageTranslator().translatePagesThatMustTranslate(); }
    void translationFinished(int number) override { c.pageTranslator().tellTranslationFinished(number); }
    // Adding the current page to the library is done by the controller's addNewIcon.
    void addCurrentPageToLibrary() override { c.addNewIcon(); }
    void readAloud(int number) override { c.readAloudFeature().readAloud(number); }
    void startMemoryMonitor() override { c.memoryMonitor().start(); }
    void setSpeechLanguage(const std::string& language) override { c.readAloudFeature().setTTSLang(language); }
    void speakRemotely(const std::string& text, const std::string& language) override
    {
        c.readAloudFeature().makeRemoteTTS_lang(text, language);
    }
    void speakLocallyAfter(double delay, const std::string& text) override
    {
        // Schedules the call through afterDelay under the name makeLocalTTSDelayed, with the text
        // also passed as a Value. The lambda captures text by value because it runs after this
        // function has returned, and it receives the controller as self.
        afterDelay(c, delay, "makeLocalTTSDelayed", Value(text),
            [text](LumorandeViewController& self) { self.readAloudFeature().makeLocalTTSDelayed(text); });
    }
    bool isAvatarShown() const override
    {
        // False when the read-aloud feature has no avatar project, so a missing avatar counts as
        // not shown.
        const auto& avatar = c.readAloudFeature().prj();
        return avatar && !avatar->isAvatarHidden();
    }
    void showAvatar() override { c.readAloudFeature().showAvatar(); }
    void hideAvatar() override { c.readAloudFeature().hideAvatar(); }
    void pauseSpeech() override { c.readAloudFeature().pauseTTS(); }

    bool isSketching() const override { return c.sketch().isPaintingMode(); }
    std::string takeSketchLink() override { return c.sharing().takeSketchLink(); }
    // Toggles the sketch editor, so this closes it only while it is open; isSketching tells the
    // caller which state it is in.
    void closeSketch() override { c.sketch().toggleEditor(); }
    std::string selectedWebText() const override { return c.halo().selectedWebText(); }
    void clearSelectedWebText() override { c.halo().clearSelectedWebText(); }
    bool isEditingDocument() const override { return c.documentEditor().isEditing(); }
    void endDocumentTyping() override
    {
        // Resigns the document's text view directly and is a no-op when there is none. The
        // translation screen instead calls hideKeyboard, and only while editing.
        if (c.documentEditor().textView())
            c.documentEditor().textView()->resignFirstResponder();
    }

private:
    LumorandeViewController& c;
};

}

std::unique_ptr<PageCommands> LumorandeViewController::makePageCommands()
{
    auto screen = std::make_shared<ScreenForPageCommands>(*this);
    m_pageCommandsScreen = screen;
    // Returns sole ownership of PageCommands to the caller, while the screen whose roles it uses
    // stays held in m_pageCommandsScreen.
    return std::make_unique<PageCommands>(webPanes(), notices(), screen->roles());
}

// ======================================================================================
// The main screen's side of page translation: its operations, forwarded to the translator
// (browser/PageTranslator.h), and what the translator asks of the screen.
// ======================================================================================

namespace {

// The window and the notices come from the panes' own view of the screen (makeWebPanes).
class ScreenForTranslation final : public PageTranslatorAllRoles {
public:
    // Held by the controller in m_translationHost once makePageTranslator has built the
    // translator.
    explicit ScreenForTranslation(LumorandeViewController& controller) : c(controller) { }

    void setCurrentPane(int number) override { c.webPanes().setCurrentLumorandeViewId(number); }
    void endDocumentTyping() override
    {
        // Hides the keyboard only while the document is being edited, so other fields keep their
        // keyboard.
        if (c.documentEditor().isEditing())
            c.hideKeyboard();
    }
    std::string documentText() const override { return c.documentEditor().text(); }
    void readAloud(int number) override { c.readAloudFeature().readAloud(number); }
    // Reuses the page gestures' logo animation for the translator's logo view.
    void animateLogo(View& logo) override { c.pageGestures().showGoogleLogoAnimation(logo); }
    void openPaneThree() override
    {
        PaneState* third = c.webPanes().pane(3);
        // Toggles pane three's browser view only when it exists and is hidden, because toggling a
        // shown view would hide it.
        if (third->views().browserView && third->views().browserView->isHidden())
            c.paneLayout().toggleBrowserView3();
    }
    void loadInPaneThree(const std::string& address) override { c.webPanes().openURLInWindow(address); }
    void setDesktopAgent(bool desktop) override
    {
        // Calls static WebPanes functions, so the agent switch is not tied to any one pane.
        if (desktop)
            WebPanes::activateDesktopAgent();
        else
            WebPanes::deactivateDesktopAgent();
    }
    std::optional<std::string> unreachableTranslationLanguage(const std::string& key) const override
    {
        // Yields a language only when the key maps to one and the halo lists the key as
        // unreachable. A key with a language that is still reachable gives nullopt, and so does an
        // unknown key.
        auto language = Halo::translationLanguageOfKey(key);
        if (!language || !c.halo().unreachableTranslationKeys().contains(key))
            return std::nullopt;
        return language;
    }
    void translationTargetsLearnt() override
    {
        // Greys out the unreachable translation keys in the halo menu; skipped when no menu
        // controller exists yet.
        if (c.halo().haloMenuVC())
            c.halo().haloMenuVC()->setUnavailableItems(c.halo().unreachableTranslationKeys());
    }
    void awaitTranslationEnd(int number, int command) override
    {
        // Registers with the page commands that the pane waits for a TranslationFinished command,
        // carrying the translator's command number so the right completion is matched.
        c.pageCommands().awaitCompletion(number, browser::PageCommandKind::TranslationFinished, command);
    }
    bool awaitsTranslationEnd(int number) const override
    {
        return c.pageCommands().awaits(number, browser::PageCommandKind::TranslationFinished);
    }
    void awaitReadyToTranslate(int number) override
    {
        // Same wait mechanism, but for TranslateWhenReady and with no command number.
        c.pageCommands().awaitCompletion(number, browser::PageCommandKind::TranslateWhenReady);
    }
    void setReaderActivated(int number, bool activated) override { c.readingList().setReaderActivated(number, activated); }
    bool showsReaderOrFeed(int number) const override
    {
        // True when either the feed page or reader mode is on for the pane.
        return c.readingList().isRSSActivated(number) || c.readingList().isReaderActivated(number);
    }

private:
    LumorandeViewController& c;
};

}

std::shared_ptr<PageTranslator> LumorandeViewController::makePageTranslator()
{
    auto screen = std::make_unique<ScreenForTranslation>(*this);
    // The window and notices come through m_webPanesHost, which is dereferenced here and must
    // already exist.
    auto translator = std::make_shared<PageTranslator>(webPanes(), screen->roles(*m_webPanesHost), m_inPageScripts);
    // Moving the unique_ptr moves only the pointer, not the object, so the roles already handed to
    // the translator still refer to a live screen once it sits in m_translationHost.
    m_translationHost = std::move(screen);
    return translator;
}
