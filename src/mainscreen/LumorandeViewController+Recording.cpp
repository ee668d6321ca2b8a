// Library recording (mainscreen/LibraryRecording): the controller's operations forward to
// the feature, and the screen answers what the feature asks of the panes, the editor and
// read-aloud.

#include "mainscreen/LumorandeViewController.h"

#include "mainscreen/LibraryRecording.h"

#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

// The screen as the recording sees it. The controller owns the feature and this, so the
// reference never outlives the controller.
class ScreenForRecording final : public LibraryRecordingHost {
public:
    // Holds only a reference to the controller, so every answer below is read from the controller
    // at the moment the recording asks, not copied when this object is made.
    explicit ScreenForRecording(LumorandeViewController& controller) : c(controller) { }

    // These pointers are the controller's own stores, handed over without taking ownership; each
    // is null when the controller holds none.
    DbManager* libraryStore() override { return c.dbManager.get(); }
    FileHelper* fileHelper() override { return c.fileHelper.get(); }
    ReadingList& readingList() override { return c.readingList(); }

    std::shared_ptr<View> screenView() override { return c.view(); }
    std::shared_ptr<View> panesView() override { return c.paneLayout().views().browsersRootView; }
    bool isPad() const override { return LumorandeViewController::isPad(); }
    bool isLandscape() const override { return c.screenWindow().isLandscape(); }
    // Answers from the session life cycle's finishing flag, so it reads true from the moment the
    // application is finishing.
    bool isSavingSession() const override { return c.sessionLifeCycle().isAppFinishing(); }
    void hideCurtain() override { c.curtains().hideFrontalWhiteCortain(); }

    PaneState* pane(int number) override { return c.pane(number); }
    int currentPane() const override { return c.webPanes().currentPaneNumber(); }
    bool isTriViewActivated() const override { return c.paneLayout().isTriViewActive(); }
    std::array<double, 3> paneOrigins() override { return c.paneOrigins(); }
    void setPaneOrigins(const std::array<double, 3>& origins) override { c.setPaneOrigins(origins); }
    void layOutPanesForCapture(int pane) override { c.layOutPanesForCapture(pane); }
    void resizeWebViews() override { c.resizeWebViews(); }
    // Makes the controller, through a shared pointer to itself, the page delegate of each of panes
    // 1 to 3 again; a pane that has no web view is skipped. This needs the controller to be owned
    // by a shared pointer for sharedAs to succeed.
    void reattachPageDelegates() override
    {
        auto self = c.sharedAs<LumorandeViewController>();
        for (int n = 1; n <= 3; ++n) {
            if (c.pane(n)->webView)
                c.pane(n)->webView->setDelegate(self);
        }
    }
    void saveReadLaterOffline(int pane) override { c.saveReadLaterOffline(pane); }

    std::shared_ptr<View> documentWindow() override { return c.documentEditor().documentWindow(); }
    long openDocumentTag() const override { return c.documentEditor().openDocumentIndex(); }
    std::string documentTitle() const override { return c.documentEditor().title(); }
    std::string documentText() const override { return c.documentEditor().text(); }
    bool isEditorFullScreen() const override { return c.documentEditor().isFullScreen(); }
    bool isDocumentMaximized() const override { return c.documentEditor().isMaximized(); }
    void endDocumentTyping() override
    {
        // Typing ends only when the editor has a text view; without one nothing happens.
        if (c.documentEditor().textView())
            c.documentEditor().textView()->resignFirstResponder();
    }

    std::string readAloudLanguage() const override { return c.readAloudFeature().TTSLang(); }
    void setReadAloudLanguage(const std::string& language) override { c.readAloudFeature().setTTSLang(language); }

private:
    LumorandeViewController& c;
};

}

// Built on first use: the host comes first because the feature is given a reference to it,
// together with the launcher. Later calls return the same feature.
LibraryRecording& LumorandeViewController::recording()
{
    if (!m_recording) {
        m_recordingHost = std::make_unique<ScreenForRecording>(*this);
        m_recording = std::make_unique<LibraryRecording>(*m_recordingHost, launcher());
    }
    return *m_recording;
}

// Each of these forwarders creates the feature through recording() if it does not exist yet.
void LumorandeViewController::updateLumorandeDB(const std::string& table)
{
    recording().updateLumorandeDB(table);
}

std::shared_ptr<Image> LumorandeViewController::getThumbnailImg_faviconURL(
    View& view, bool isDocument, const std::string& faviconHost, std::function<void(std::shared_ptr<Image>)> withFavicon)
{
    // The callback is moved into the feature, which may call it later with the favicon image.
    return recording().getThumbnailImg_faviconURL(view, isDocument, faviconHost, std::move(withFavicon));
}

bool LumorandeViewController::saveImageBackup_name(const Image& image, const std::string& relativePath)
{
    // A static call on the feature's class, so saving a backup image never creates the feature.
    return LibraryRecording::saveImageBackup_name(image, relativePath);
}

void LumorandeViewController::showNewRecordIcon(const std::string& table, bool isDocument)
{
    recording().showNewRecordIcon(table, isDocument);
}
