// The in-page commands' place on the main screen: the command operations handed to
// PageCommands, and what the commands need of the screen.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "browser/PageCommands.h"
#include "browser/PaneControls.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

// Adapter that answers PageCommandsHost by forwarding each call to the controller. Some calls
// change name on the way: insertTopSites reaches insertHTMLTopVisits, addCurrentPageToLibrary
// reaches addNewIcon, closeSketch reaches toggleSkecthEditor, and leaveFeedPage clears the reading
// list's feed flag. Like the load filter's host, it holds the controller only by reference.
class ScreenForPageCommands final : public PageCommandsHost {
public:
    explicit ScreenForPageCommands(LumorandeViewController& controller) : c(controller) { }

    PaneState* pane(int number) override { return c.pane(number); }
    int paneNumberOf(const WebView& webView) const override { return c.paneNumberOf(webView); }
    int currentPane() const override { return c.webPanes().currentPaneNumber(); }
    void setCurrentPane(int number) override { c.webPanes().setCurrentPaneNumber(number); }
    void stopQuietly(PaneState& state) override { browser::stopQuietly(c, state); }
    void contextToolBarAnimation() override { c.contextToolBarAnimation(); }
    void toggleBrowserView(int number) override { c.toggleBrowserView(number); }
    void showSelectedTab(int number) override { c.showSelectedTab(number); }
    std::shared_ptr<Button> readAloudButton() override { return c.webPanes().views().readAloudButton; }
    std::shared_ptr<Button> feedButton() override { return c.webPanes().views().RSSButton; }
    void setReaderActivated(int number, bool activated) override { c.readingList().setReaderActivated(number, activated); }
    void leaveFeedPage(int number) override { c.readingList().setRSSActivated(number, false); }
    void setPaneTranslated(int number, bool translated) override { c.pageTranslator().setTranslated(number, translated); }

    void translateBatch(int number, const std::string& message) override { c.translateBatch(number, message); }
    // A DOM-ready report that comes in as a script message is routed back through the controller's
    // _DOMLoaded, which hands it to the load filter.
    void pageDOMLoaded(WebView& webView) override { c._DOMLoaded(webView); }
    void shortenLink(int number, const std::string& message) override { c.shortenLink(number, message); }

    void insertTopSites(int number) override { c.insertHTMLTopVisits(number); }
    void translateAfterClean(int number) override { c.translateAfterClean(number); }
    void addCurrentPageToLibrary() override { c.addNewIcon(); }
    void readAloud(int number) override { c.readAloud(number); }
    void startMemoryMonitor() override { c.memoryMonitor().start(); }
    void setSpeechLanguage(const std::string& language) override { c.readAloudFeature().setTTSLang(language); }
    void speakRemotely(const std::string& text, const std::string& language) override { c.makeRemoteTTS_lang(text, language); }
    void speakLocallyAfter(double delay, const std::string& text) override
    {
        // The delayed call is registered under a name with the text as its value. The lambda
        // captures the text by copy, so the text is still valid when the call fires after this
        // method has returned.
        afterDelay(c, delay, "makeLocalTTSDelayed", Value(text), [text](LumorandeViewController& self) { self.makeLocalTTSDelayed(text); });
    }
    bool isAvatarShown() const override
    {
        const auto& avatar = c.readAloudFeature().prj();
        // A missing avatar object counts as not shown.
        return avatar && !avatar->isAvatarHidden();
    }
    void showAvatar() override { c.showAvatar(); }
    void hideAvatar() override { c.hideAvatar(); }
    void pauseSpeech() override { c.pauseTTS(); }

    bool isSketching() const override { return c.sketch().isPaintingMode(); }
    std::string takeSketchLink() override { return c.sharing().takeSketchLink(); }
    void closeSketch() override { c.toggleSkecthEditor(); }
    std::string selectedWebText() const override { return c.halo().selectedWebText(); }
    void clearSelectedWebText() override { c.halo().clearSelectedWebText(); }
    bool isEditingDocument() const override { return c.documentEditor().isEditing(); }
    void endDocumentTyping() override
    {
        // Typing ends only when the editor has a text view; otherwise nothing happens.
        if (c.documentEditor().textView())
            c.documentEditor().textView()->resignFirstResponder();
    }

private:
    LumorandeViewController& c;
};

}

std::unique_ptr<PageCommands> LumorandeViewController::makePageCommands()
{
    // The host is stored in a member before PageCommands receives a reference to it. The
    // PageCommands object goes to the caller, while the host stays here, so the host outlives it
    // only while this controller keeps it.
    m_pageCommandsHost = std::make_unique<ScreenForPageCommands>(*this);
    return std::make_unique<PageCommands>(*m_pageCommandsHost);
}

void LumorandeViewController::webView_didReceiveScriptMessage(WebView& webView, const std::string& message)
{
    pageCommands().receiveScriptMessage(webView, message);
}

bool LumorandeViewController::processURL(const std::string& urlText)
{
    // The returned boolean is whatever PageCommands decides for the address.
    return pageCommands().processURL(urlText);
}

void LumorandeViewController::shareShortLink(const std::string& urlText, const std::string& text, const std::string& link)
{
    pageCommands().shareShortLink(urlText, text, link);
}

void LumorandeViewController::openFeedItem(const std::string& itemURL, int feedPane)
{
    pageCommands().openFeedItem(itemURL, feedPane);
}
