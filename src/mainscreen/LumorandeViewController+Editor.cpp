// The controller's side of the document editor (DocumentEditor, TextStylePicking) and the
// sketch layer (Sketch): what they ask of the screen, and the text style's and the
// sketch's operations forwarded.

#include "mainscreen/LumorandeViewController.h"

#include "browser/CommandSheet.h"
#include "browser/PaneControls.h"
#include "editor/DocumentEditor.h"
#include "editor/Sketch.h"
#include "editor/TextStylePicking.h"
#include "library/LibrarySchema.h"
#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Sharing.h"
#include "speech/ReadAloud.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;
using library::LibraryTable;

// ======================================================================================
// The screen in every role the document editor asks of it (its operations are its own:
// callers ask documentEditor()): the panes, the bars, the library, notices and the mail
// composer. The text style picker's side of the screen is here too: the font button's
// operation and the picker's reports, forwarded to the text style picking.
// ======================================================================================

namespace {

// Holds only a reference to the controller and answers each of the document editor's questions by
// reading the controller's parts at the moment of the call, so nothing is cached and every answer
// follows the screen as it is. It must not outlive the controller it refers to.
class DocumentEditorScreen final : public DocumentEditorAllRoles {
public:
    explicit DocumentEditorScreen(LumorandeViewController& controller) : m_c(controller) { }

    std::shared_ptr<View> mainView() override { return m_c.view(); }
    bool isPad() const override { return LumorandeViewController::isPad(); }
    bool isLandscape() const override { return m_c.screenWindow().isOrientationLandscape(); }
    bool isSoftKeyboardActive() const override { return m_c.screenWindow().isSoftKeyboardActived(); }
    // Plain notices carry the controller's shared alert title, while showPaneNotice below titles
    // the toast through paneNoticeTitle for the given pane.
    void showNotice(const std::string& text, double seconds) override
    {
        m_c.popupToastNotification_desc_displaytime(LumorandeViewController::kTellAlertTitle, text, seconds);
    }
    void showPaneNotice(int pane, const std::string& text, double seconds) override
    {
        m_c.popupToastNotification_desc_displaytime(browser::paneNoticeTitle(pane), text, seconds);
    }
    // Wraps the editor's plain callback into the controller's delayed call, which hands the
    // controller back to a lambda that ignores it and runs the work. The selector names the
    // pending call for cancelDelayed.
    void afterDelay(double seconds, const std::string& selector, std::function<void()> work) override
    {
        ::afterDelay(m_c, seconds, selector, [work = std::move(work)](LumorandeViewController&) { work(); });
    }
    // Cancels by the controller as target, the given selector and an empty Value as argument, on
    // the main run loop.
    void cancelDelayed(const std::string& selector) override { RunLoop::main()->cancelPrevious(&m_c, selector, Value()); }

    // Saving is allowed only when the app has finished booting and the launcher is off screen;
    // either condition alone refuses it.
    bool maySaveDocument() const override { return !m_c.sessionLifeCycle().bootingLumorande() && !m_c.launcher().isLauncherVisible(); }
    // Hands out the controller's library as a raw pointer; the controller keeps ownership.
    DbManager* documentLibrary() override { return m_c.dbManager.get(); }
    // Tells the recording part that the Scribels table has changed, once a new document is stored.
    void recordNewDocument() override { m_c.recording().updateLumorandeDB(library::tableName(LibraryTable::Scribels)); }
    // Copies the three panes' state into the record. Pane n fills urln and dragbarPosYn, so pane
    // 2, with its address field reading some text and its browser view's top at y 300.7, gives
    // url2 that text and dragbarPosY2 300.
    void fillPaneFields(LumoItem& record) override
    {
        // Arrays of pointers into the record let one loop index reach the matching field of each
        // pane.
        std::optional<std::string>* urls[] = { &record.url1, &record.url2, &record.url3 };
        std::int32_t* positions[] = { &record.dragbarPosY1, &record.dragbarPosY2, &record.dragbarPosY3 };
        for (int n = 1; n <= 3; ++n) {
            PaneState* state = m_c.webPanes().pane(n);
            *urls[n - 1] = state->views().URLSearchInput ? state->views().URLSearchInput->text() : std::string();
            // Without a browser view, the record's position for that pane is left as it was.
            if (state->views().browserView)
                *positions[n - 1] = static_cast<std::int32_t>(state->views().browserView->frame().origin.y);
        }
        // The tri-view flag is stored as 1 or 0.
        record.triViewActivated = m_c.paneLayout().isTriViewActive() ? 1 : 0;
    }
    void refreshDocumentIcons() override { m_c.addIconsToScrollView(library::tableName(LibraryTable::Scribels)); }
    bool isTypingInLauncherField() const override { return m_c.launcher().isTypingInField(); }
    void setTypingInLauncherField(bool typing) override { m_c.launcher().setTypingInField(typing); }
    void leaveOfflinePage() override { m_c.loadFilter().setOfflineHTML(false); }

    // An unknown pane number gives no view rather than failing.
    std::shared_ptr<View> paneView(int pane) override
    {
        return m_c.webPanes().pane(pane) ? m_c.webPanes().pane(pane)->views().browserView : nullptr;
    }
    // An unknown pane gives a default Rect.
    Rect previousPaneFrame(int pane) override
    {
        return m_c.webPanes().pane(pane) ? m_c.webPanes().pane(pane)->previousBrowserFrame() : Rect();
    }
    // Does nothing for an unknown pane.
    void setPreviousPaneFrame(int pane, Rect frame) override
    {
        if (PaneState* state = m_c.webPanes().pane(pane))
            state->setPreviousBrowserFrame(frame);
    }
    // The drag handle is always taken from pane 1's views.
    std::shared_ptr<View> paneDragHandle() override { return m_c.webPanes().pane(1)->views().dragBrowser; }
    void resizeWebViews() override { m_c.paneLayout().resizeWebViews(); }
    double availableHeight() override { return m_c.paneLayout().availableHeight(); }
    std::shared_ptr<View> panesRootView() override { return m_c.paneLayout().views().browsersRootView; }
    std::shared_ptr<View> mainToolBar() override { return m_c.toolBarSlides().mainToolBar(); }
    std::shared_ptr<View> hideKeyboardButton() override { return m_c.screenWindow().views().hideKeyboardButton; }
    std::shared_ptr<View> keyboardToolBar() override { return m_c.screenWindow().views().scribelKeyboardToolBar; }

    // The editor's sheets run through the same handler as the sheet actions.
    std::function<void(const CommandSheet&, int)> sheetCommandHandler() override { return m_c.sheetActions().handler(); }
    void setContextualSheetVisible(bool visible) override { m_c.halo().setContextualSheetVisible(visible); }

    void presentMail(const std::shared_ptr<MailComposeViewController>& composer) override
    {
        // Set only while a composer is really up: its finish clears it again, and page loads
        // are refused meanwhile.
        m_c.sharing().presentMail(composer);
    }
    // Printing is anchored to the panes' halo browser menu button.
    std::shared_ptr<View> printAnchor() override { return m_c.webPanes().views().haloBrowserMenu; }
    // Empty when there is no current pane or it has no title label.
    std::string currentPageTitle() override
    {
        const PaneState* state = m_c.webPanes().pane(m_c.webPanes().currentLumorandeViewId());
        return state && state->views().title ? state->views().title->text() : std::string();
    }
    std::string currentPageAddress() override
    {
        const PaneState* state = m_c.webPanes().pane(m_c.webPanes().currentLumorandeViewId());
        if (!state)
            return {};
        std::string address;
        // In reader mode the address is the pane's own currentURL; otherwise it is the web view's
        // loaded request, empty when there is none.
        if (m_c.readingList().isReaderActivated(m_c.webPanes().currentLumorandeViewId())) {
            address = state->currentURL();
        } else if (state->views().webView) {
            auto request = state->views().webView->request();
            address = request ? request->url().absoluteString() : std::string();
        }
        // Any address containing "lumorande_docs" is reported as empty.
        if (address.find("lumorande_docs") != std::string::npos)
            address.clear();
        return address;
    }
    std::string selectedWebText() override { return m_c.halo().selectedWebText(); }
    // Order matters here: the pane is marked readable, shown if hidden, moved to half the screen
    // and freed of panes in front. The preview is then loaded and titled, the web views relaid,
    // and the web view unhidden last, once it has content and its final frame.
    void showPreviewInPaneThree(const std::string& text, const std::string& title) override
    {
        PaneState* third = m_c.webPanes().pane(3);
        third->markReadable();
        if (third->views().browserView && third->views().browserView->isHidden())
            m_c.paneLayout().toggleBrowserView(3);
        if (third->views().browserView && m_c.view()) {
            Rect frame = third->views().browserView->frame();
            // The top is half the main view's height, cut to an integer: a height of 1023 puts the
            // pane at y 511.
            frame.origin.y = static_cast<int>(m_c.view()->frame().height() / 2);
            third->views().browserView->setFrame(frame);
            // Panes 1 and 2 open over it would hide the preview asked for.
            m_c.paneLayout().foldPanesInFrontOf(3);
        }
        if (third->views().webView)
            m_c.documentEditor().previewMarkDownHTML_webView(text, third->views().webView);
        if (third->views().title)
            third->views().title->setText(title);
        // Relaying after the frame change fits the web views to pane 3's new frame.
        m_c.paneLayout().resizeWebViews();
        if (third->views().webView)
            third->views().webView->setHidden(false);
    }

private:
    LumorandeViewController& m_c;
};

}

// The screen object is made first because the editor is built from its roles(). It is kept in a
// member so that those roles live alongside the editor.
void LumorandeViewController::makeDocumentEditor()
{
    m_documentEditorRoles = std::make_unique<DocumentEditorScreen>(*this);
    m_documentEditor = std::make_unique<DocumentEditor>(m_documentEditorRoles->roles());
}

// The controller's way in to a new document, which also brings it into view. The halo's
// createNewScribel comes here too.
void LumorandeViewController::createNewScribel()
{
    m_documentEditor->createNewScribel();
    // Made under an arrangement of the panes, the new document would take the typing
    // unseen.
    if (!m_documentEditor->scribelsVisible())
        paneLayout().bringDocumentIntoSight();
}

// Before the preview, sets the translation voice named here for read-aloud's current TTS language.
// The halo's and the sheets' previewHTMLScribel call the editor directly and skip this step.
void LumorandeViewController::previewHTMLScribelKey()
{
    auto& readAloud = readAloudFeature();
    readAloud.setTranslationVoice(readAloud.TTSLang(), "Susan");
    m_documentEditor->previewHTMLScribel();
}

// ---- Text style ----

namespace {

// The text style picker's view of the screen: the main view, the document's text view and
// counters, modal presentation, the popover's delegate, and the first-run font defaults and colour
// text from the controller's statics.
class ControllerTextStyleHost final : public TextStylePickingHost {
public:
    explicit ControllerTextStyleHost(LumorandeViewController& controller) : m_controller(controller) { }

    std::shared_ptr<View> mainView() override { return m_controller.view(); }
    bool isPad() const override { return LumorandeViewController::isPad(); }
    std::shared_ptr<TextView> documentTextView() override { return m_controller.documentEditor().textView(); }
    void refreshCounters() override { m_controller.documentEditor().refreshCounters(); }
    void presentModal(const std::shared_ptr<ViewController>& screen) override { m_controller.presentModalViewController(screen, true); }

    // The controller becomes the popover's delegate through a weak_ptr, so the popover does not
    // keep the controller alive.
    void reportPopoverTo(PVPopoverController& popover) override
    {
        popover.setDelegate(std::weak_ptr<PVPopoverControllerDelegate>(m_controller.sharedAs<LumorandeViewController>()));
    }

    std::string firstRunFontType() const override { return LumorandeViewController::firstRunFontType(); }
    std::string firstRunFontSize() const override { return LumorandeViewController::firstRunFontSize(); }
    std::string colorAsText(const Color& color) const override { return LumorandeViewController::colorAsText(color); }

private:
    LumorandeViewController& m_controller;
};

}

// The text style picking owns its host, which refers back to this controller.
void LumorandeViewController::makeTextStylePicking()
{
    m_textStylePicking = std::make_unique<TextStylePicking>(std::make_unique<ControllerTextStyleHost>(*this));
}

// ======================================================================================
// The main screen's side of the sketch layer: its operations, forwarded to the sketch, and
// what the sketch asks of the screen.
// ======================================================================================

namespace {

// The sketch layer's view of the screen. Like the other hosts here, it reads the controller's
// parts at call time through a reference.
class ControllerSketchHost final : public SketchHost {
public:
    explicit ControllerSketchHost(LumorandeViewController& controller) : m_controller(controller) { }

    std::shared_ptr<View> mainView() override { return m_controller.view(); }

    bool isEditingMail() const override { return m_controller.sharing().isEditingMail(); }

    // Does nothing when there is no browsers main toolbar.
    void setBrowserToolbarHidden(bool hidden) override
    {
        if (auto& toolbar = m_controller.webPanes().views().browsersMainToolbar)
            toolbar->setHidden(hidden);
    }

    // Opens the halo's sketch menu at the given centre, only if no halo menu is up and both the
    // halo controller and the main view exist. The menu is marked visible before it is added, so a
    // repeated call stops at the first check.
    void showSketchHalo(Point centre) override
    {
        auto& c = m_controller;
        if (c.halo().isMenuVisible() || !c.halo().haloMenuVC() || !c.view())
            return;
        c.halo().setMenuVisible(true);
        c.view()->addSubview(c.halo().haloMenuVC()->view());
        c.halo().haloMenuVC()->displayLumorandeSketchMenu(centre);
    }

    // ToSave maps to the SaveInPhotos size and every other use to Copy. The Mail size is asked for
    // by the halo's emailSketch instead.
    std::shared_ptr<Image> sketchPicture(Picture use) override
    {
        using Use = LumorandeViewController::SketchImageUse;
        return m_controller.sketchImage(use == Picture::ToSave ? Use::SaveInPhotos : Use::Copy);
    }

    void presentMail(const std::shared_ptr<MailComposeViewController>& composer) override { m_controller.sharing().presentMail(composer); }

    // Sketch notices always stay up for 5 seconds.
    void showNotice(const std::string& text) override
    {
        m_controller.popupToastNotification_desc_displaytime(LumorandeViewController::kTellAlertTitle, text, 5.0);
    }

    void reportPopoverTo(PVPopoverController& popover) override
    {
        popover.setDelegate(std::weak_ptr<PVPopoverControllerDelegate>(m_controller.sharedAs<LumorandeViewController>()));
    }

    bool isLandscape() const override { return m_controller.screenWindow().isOrientationLandscape(); }

private:
    LumorandeViewController& m_controller;
};

}

// The sketch owns its host, which refers back to this controller.
void LumorandeViewController::makeSketch()
{
    m_sketch = std::make_unique<Sketch>(std::make_unique<ControllerSketchHost>(*this));
}

// A picture of the sketch over the panes, sized for where it goes.
std::shared_ptr<Image> LumorandeViewController::sketchImage(SketchImageUse use)
{
    // Both the panes' root view and the editor's panes area are needed; if either is missing there
    // is no picture.
    auto& root = paneLayout().views().browsersRootView;
    auto& panes = documentEditor().panesArea();
    if (!root || !panes)
        return nullptr;
    // Saving to Photos renders the whole panes root; copying and mailing render only the editor's
    // panes area.
    auto& rendered = use == SketchImageUse::SaveInPhotos ? root : panes;
    Size rootSize = root->frame().size;
    // The bitmap size depends on orientation, device and use. A landscape pad root of 1024 by 704
    // gives 1024 by 468, a landscape phone gives 480 by the root's height, and a portrait phone is
    // always 320 by 480. A portrait pad mail uses the root's size, and any other portrait pad use
    // takes the panes area less 44 in height.
    Size size;
    if (screenWindow().isOrientationLandscape())
        size = isPad() ? Size { rootSize.width, rootSize.height - 236 } : Size { 480, rootSize.height };
    else if (!isPad())
        size = Size { 320, 480 };
    else if (use == SketchImageUse::Mail)
        size = rootSize;
    else
        size = Size { panes->frame().size.width, panes->frame().size.height - 44 };
    // A landscape pad root no taller than 236, or a portrait panes area no taller than 44, leaves
    // nothing to draw, so no image is returned.
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    auto context = BitmapContext::createForImage(size);
    if (!context)
        return nullptr;
    // The chosen view is drawn into a bitmap of the computed size, which need not match the view's
    // own size.
    ViewRenderer::renderInContext(*rendered, *context);
    return context->makeUIImage();
}
