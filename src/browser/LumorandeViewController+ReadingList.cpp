// The reading feature's place on the main screen: the operations of feed pages, reader
// mode and read-later copies handed to the ReadingList, and what the list needs of the
// screen.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"
#include "library/LibrarySchema.h"

#include "platform/ui/Button.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

// Adapter that answers every ReadingListHost call by forwarding it to the controller it holds by
// reference. It keeps no state of its own. The controller owns it through m_readingHost, so the
// reference stays valid as long as the list can call it.
class ScreenForReading final : public ReadingListHost {
public:
    explicit ScreenForReading(LumorandeViewController& controller) : c(controller) { }

    PaneState* pane(int number) override { return c.pane(number); }
    int currentPane() const override { return c.webPanes().currentPaneNumber(); }
    bool isDeviceConnected() const override { return c.networkMonitor().isConnected(); }
    void noNetworkAlert() override { c.noNetworkAlert(""); }
    void notify(const std::string& title, const std::string& text, double seconds) override
    {
        c.popupToastNotification_desc_displaytime(title, text, seconds);
    }
    // Hides the keyboard only while a document is being edited, so a reader or feed step never
    // leaves the document editor's keyboard over the panes.
    void endDocumentTyping() override
    {
        if (c.documentEditor().isEditing())
            c.hideKeyboard();
    }
    bool isDocumentMaximized() const override { return c.documentEditor().isMaximized(); }
    long openDocumentTag() const override { return c.documentEditor().openDocumentIndex(); }
    std::string readAloudLanguage() const override { return c.readAloudFeature().TTSLang(); }

    std::shared_ptr<Button> readerButton() override { return c.webPanes().views().readerButton; }
    std::shared_ptr<Button> feedButton() override { return c.webPanes().views().RSSButton; }
    std::shared_ptr<Button> readAloudButton() override { return c.webPanes().views().readAloudButton; }
    void animateButton(Button& button) override { c.showButtonAnimation(button); }
    void readAloudPaneThree() override { c.readAloud3(); }
    // Registers with the controller's page-command gate that pane `number` awaits the reader's
    // finish command carrying `completion`. The two numbers can differ: in the reader path, pane 3
    // cleaning without reading aloud awaits 6, and panes 1 and 2 await their number plus 3.
    void awaitReaderCompletion(int number, int completion) override
    {
        c.pageCommands().awaitCompletion(number, browser::PageCommandKind::ReaderFinished, completion);
    }

    void addCurrentURLToHistory(int number) override { c.addCurrentURLToHistory(number); }
    void reloadPane(int number) override { c.reload_webView(number); }
    void resizeWebViews() override { c.resizeWebViews(); }
    double availableHeight() const override { return c.availableHeight(); }
    std::array<double, 3> paneOrigins() override { return c.paneOrigins(); }
    void setPaneOrigins(const std::array<double, 3>& origins) override { c.setPaneOrigins(origins); }
    void layOutPanesForCapture(int number) override { c.layOutPanesForCapture(number); }
    // Gives each pane that has a web view the controller's web delegate again. reload_webView
    // detaches it for a while. This assumes panes 1 to 3 always exist, since pane(n) is
    // dereferenced unchecked.
    void reattachWebViews() override
    {
        for (int n = 1; n <= 3; ++n) {
            if (c.pane(n)->webView)
                c.pane(n)->webView->setDelegate(browser::webDelegate(c));
        }
    }
    void hideFrontalWhiteCortain() override { c.hideFrontalWhiteCortain(); }
    void enableBrowsersMainToolBar() override { c.enableBrowsersMainToolBar(); }

    // Raw pointers to objects the controller owns through its own smart pointers. Either may be
    // null, and the list must not keep them past the controller.
    DbManager* dbManager() override { return c.dbManager.get(); }
    FileHelper* fileHelper() override { return c.fileHelper.get(); }
    // The icon of a read-later record, drawn from the browsers' root view with the site icon of
    // `faviconHost`. Without that root view there is nothing to draw, and the result is null.
    std::shared_ptr<Image> pagePicture(const std::string& faviconHost, const std::string& identifier) override
    {
        return c.paneLayout().views().browsersRootView ? c.recording().recordIconPicture(
                   *c.paneLayout().views().browsersRootView, faviconHost, identifier, library::tableName(library::LibraryTable::ReadLater))
                                                       : nullptr;
    }
    bool saveImageBackup_name(const Image& image, const std::string& relativePath) override
    {
        return c.saveImageBackup_name(image, relativePath);
    }
    // The second argument is always false here, as finishReadLaterCopy also passes it.
    void showNewRecordIcon(const std::string& table) override { c.showNewRecordIcon(table, false); }
    void openLibraryRecordInPane(const LumoItem& record, int number) override { c.openLibraryRecordInPane(record, number); }

private:
    LumorandeViewController& c;
};

}

// Built on first use. The host is made first because the list takes a reference to it and to
// m_inPageScripts. Both stay owned by the controller, so later calls reuse the same list.
ReadingList& LumorandeViewController::readingList()
{
    if (!m_readingList) {
        m_readingHost = std::make_unique<ScreenForReading>(*this);
        m_readingList = std::make_shared<ReadingList>(*m_readingHost, m_inPageScripts);
    }
    return *m_readingList;
}

// Each of these controller operations only forwards to the reading list, creating it on the first
// call. The feed parser callbacks below follow the same pattern.
void LumorandeViewController::readRSS(int number)
{
    readingList().readRSS(number);
}

void LumorandeViewController::loadRSS()
{
    readingList().loadRSS();
}

void LumorandeViewController::feedParserDidStart(FPFeedParser& parser)
{
    readingList().feedParserDidStart(parser);
}

void LumorandeViewController::feedParser_didParseFeedInfo(FPFeedParser& parser, const FPFeedInfo& info)
{
    readingList().feedParser_didParseFeedInfo(parser, info);
}

void LumorandeViewController::feedParser_didParseFeedItem(FPFeedParser& parser, const FPFeedItem& item)
{
    readingList().feedParser_didParseFeedItem(parser, item);
}

void LumorandeViewController::feedParser_didFailWithError(FPFeedParser& parser, const Error& error)
{
    readingList().feedParser_didFailWithError(parser, error);
}

void LumorandeViewController::feedParserDidFinish(FPFeedParser& parser)
{
    readingList().feedParserDidFinish(parser);
}

void LumorandeViewController::readerWebsite(int number, ReaderFollowUp followUp)
{
    readingList().readerWebsite(number, followUp);
}

void LumorandeViewController::readerZoom(int number, ReaderZoom zoom)
{
    readingList().readerZoom(number, zoom);
}

void LumorandeViewController::saveReadLaterOffline(int number)
{
    readingList().saveReadLaterOffline(number);
}

void LumorandeViewController::downloadReadLater(int number)
{
    readingList().downloadReadLater(number);
}

void LumorandeViewController::saveReadLaterOfflineOperation(int number)
{
    readingList().saveReadLaterOfflineOperation(number);
}

void LumorandeViewController::downloadImages(const std::vector<std::string>& arguments)
{
    readingList().downloadImages(arguments);
}
