// The main screen's side of page translation: its operations, forwarded to the translator
// (browser/PageTranslator.h), and what the translator asks of the screen.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PageTranslator.h"

#include "platform/ui/View.h"

using namespace platform;

namespace {

// Adapter that gives PageTranslator the screen it works on: each host request is forwarded to the
// controller c. It holds only a reference, and the controller keeps it in m_translationHost next
// to the translator that uses it.
class ScreenForTranslation final : public PageTranslatorHost {
public:
    explicit ScreenForTranslation(LumorandeViewController& controller) : c(controller) { }

    PaneState* pane(int number) override { return c.pane(number); }
    int currentPane() const override { return c.webPanes().currentPaneNumber(); }
    void setCurrentPane(int number) override { c.webPanes().setCurrentPaneNumber(number); }
    bool isDeviceConnected() const override { return c.networkMonitor().isConnected(); }
    void noNetworkAlert() override { c.noNetworkAlert(); }
    void notify(const std::string& title, const std::string& text, double seconds) override
    {
        c.popupToastNotification_desc_displaytime(title, text, seconds);
    }
    // Hides the keyboard only while the document editor is editing, so other fields keep their
    // keyboard.
    void endDocumentTyping() override
    {
        if (c.documentEditor().isEditing())
            c.hideKeyboard();
    }
    std::string documentText() const override { return c.documentEditor().text(); }
    // The target language comes from the app globals' first translation language, not from the
    // controller.
    std::string translationLanguage() const override { return lumorandeGlobals().firstTranslationLanguage; }
    std::string readAloudLanguage() const override { return c.readAloudFeature().TTSLang(); }
    void readAloud(int number) override { c.readAloud(number); }
    void animateLogo(View& logo) override { c.showGoogleLogoAnimation(logo); }
    // Pane 3 is toggled only when it has a browser view that is hidden, so an already visible pane
    // is not toggled away.
    void openPaneThree() override
    {
        PaneState* third = c.pane(3);
        if (third->browserView && third->browserView->isHidden())
            c.toggleBrowserView3();
    }
    void loadInPaneThree(const std::string& address) override { c.openURLInWindow(address); }
    void setDesktopAgent(bool desktop) override
    {
        if (desktop)
            c.activateDesktopAgent();
        else
            c.deactivateDesktopAgent();
    }
    // Yields a language only when the key maps to one and the halo lists that key as unreachable;
    // either check failing gives nullopt.
    std::optional<std::string> unreachableTranslationLanguage(const std::string& key) const override
    {
        auto language = Halo::translationLanguageOfKey(key);
        if (!language || !c.halo().unreachableTranslationKeys().contains(key))
            return std::nullopt;
        return language;
    }
    // Marks the unreachable keys as unavailable items in the halo menu; nothing happens while no
    // menu exists.
    void translationTargetsLearnt() override
    {
        if (c.halo().menu())
            c.halo().menu()->setUnavailableItems(c.halo().unreachableTranslationKeys());
    }
    // Registers with the page-command gate that pane number waits for TranslationFinished, tagged
    // with command; awaitsTranslationEnd below asks the same gate.
    void awaitTranslationEnd(int number, int command) override
    {
        c.pageCommands().awaitCompletion(number, browser::PageCommandKind::TranslationFinished, command);
    }
    bool awaitsTranslationEnd(int number) const override
    {
        return c.pageCommands().awaits(number, browser::PageCommandKind::TranslationFinished);
    }
    void setReaderActivated(int number, bool activated) override { c.readingList().setReaderActivated(number, activated); }

private:
    LumorandeViewController& c;
};

}

// Builds the host before the translator because the translator is given a reference to it; both
// stay in controller members, and the translator shares m_inPageScripts with the web panes.
PageTranslator& LumorandeViewController::pageTranslator()
{
    if (!m_pageTranslator) {
        m_translationHost = std::make_unique<ScreenForTranslation>(*this);
        m_pageTranslator = std::make_shared<PageTranslator>(*m_translationHost, m_inPageScripts);
    }
    return *m_pageTranslator;
}

void LumorandeViewController::translateWebsite1()
{
    pageTranslator().translateWebsite(1);
}

void LumorandeViewController::translateWebsite2()
{
    pageTranslator().translateWebsite(2);
}

// Unlike the two entries above, this one does not pass a pane number; it asks the translator for
// translateDocument.
void LumorandeViewController::translateWebsite3()
{
    pageTranslator().translateDocument();
}

void LumorandeViewController::translateAfterClean(int number)
{
    pageTranslator().translateAfterClean(number);
}

void LumorandeViewController::translatePane(int number, int command)
{
    pageTranslator().translatePane(number, command);
}

void LumorandeViewController::translateBatch(int number, const std::string& message)
{
    pageTranslator().translateBatch(number, message);
}

void LumorandeViewController::refreshTranslationTargets()
{
    pageTranslator().refreshTranslationTargets();
}

bool LumorandeViewController::tellUnreachableTranslation(const std::string& key)
{
    return pageTranslator().tellUnreachableTranslation(key);
}

void LumorandeViewController::openOwnTranslationPage(const net::URL& address)
{
    pageTranslator().openOwnTranslationPage(address);
}

void LumorandeViewController::copyToGoogleTranslateSourceTextArea(int number)
{
    pageTranslator().copyToGoogleTranslateSourceTextArea(number);
}

// The callback is moved into the translator's detectLanguage, which calls it with the detected
// language.
void LumorandeViewController::langDetect(const std::string& text, std::function<void(const std::string&)> done)
{
    pageTranslator().detectLanguage(text, std::move(done));
}

void LumorandeViewController::detectLang(int number)
{
    pageTranslator().detectLang(number);
}
