#pragma once

// The document editor: the open document's window (a full pane under the panes, a sticky
// note over them, folded to a button or closed), its text, title and counters, saving it
// into its library record and its text copy, the key buttons and caret moves, the
// full-screen editor, the Markdown preview and the document's ways out (mail, PDF, print,
// pasteboard). It owns the window's views and state; what it needs of the rest of the
// screen comes through the roles of DocumentEditorRoles.h. Main thread only.
//
// The open document is the window's tag: its record's order index in the documents table,
// or kNoOpenDocumentTag.

#include "editor/DocumentEditorRoles.h"

#include "platform/foundation/ObservableProperty.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform {
class ActionRegistry;
class ActionSheetDelegate;
class Button;
class Label;
class TextField;
class TextView;
class TextViewDelegate;
class UndoManager;
class View;
class WebView;
}

class MarkdownPreviewMaker;

// What the counter under the document tells of its whole text.
struct DocumentCounts {
    int characters { 0 };
    unsigned words { 0 };
    int lines { 0 };
    bool operator==(const DocumentCounts&) const = default;
};

class DocumentEditor {
public:
    static constexpr long kNoOpenDocumentTag = 555555;
    // Counters update and save shortly after the last change.
    static constexpr double kCounterDelay = 2.0;

    // The editor's views, filled from the interface's outlets; all but the window, its text
    // and title may be left out, and every use checks them all.
    struct Views {
        std::shared_ptr<platform::View> scribelsView;
        std::shared_ptr<platform::TextView> scribelContentTextView;
        std::shared_ptr<platform::TextField> scribelTitle;
        std::shared_ptr<platform::Label> scribelCharsWordsCounter;
        std::shared_ptr<platform::Button> scribelReadAloudButton;
        std::shared_ptr<platform::Button> closeScribelButton;
        std::shared_ptr<platform::View> scribelToolBar;
        std::shared_ptr<platform::Button> maximizeEditor;
        std::shared_ptr<platform::Button> minimizeEditor;
        // The panes' area inside the panes' root, which the sketch lies in.
        std::shared_ptr<platform::View> browsersView;
        // The document screen: the window's layer, which slides in over the panes and away.
        std::shared_ptr<platform::View> scribelsRootView;
        // The fade over the text's lower edge in the full-screen editor.
        std::shared_ptr<platform::View> editorBottomGradient;
        // The sticky note's paper, and the main tool bar's button of the folded window.
        std::shared_ptr<platform::View> stickyNoteBkg;
        std::shared_ptr<platform::Button> minimizedScribelToolbar;
    };

    explicit DocumentEditor(const DocumentEditorRoles& roles);
    ~DocumentEditor();
    DocumentEditor(const DocumentEditor&) = delete;
    DocumentEditor& operator=(const DocumentEditor&) = delete;

    Views& outletsForBinding() { return m_views; }
    // The editor's actions the interface's controls name: its tool bars and keys.
    void registerActions(platform::ActionRegistry& registry);

    // ---- The views other parts of the screen place, focus or fill ----
    const std::shared_ptr<platform::View>& documentWindow() const { return m_views.scribelsView; }
    const std::shared_ptr<platform::TextView>& textView() const { return m_views.scribelContentTextView; }
    const std::shared_ptr<platform::TextField>& titleField() const { return m_views.scribelTitle; }
    // The counter is the editor's alone to write: others read it.
    std::shared_ptr<const platform::Label> counterLabel() const { return m_views.scribelCharsWordsCounter; }
    const std::shared_ptr<platform::Button>& readAloudButton() const { return m_views.scribelReadAloudButton; }
    const std::shared_ptr<platform::Button>& closeButton() const { return m_views.closeScribelButton; }
    const std::shared_ptr<platform::View>& toolBar() const { return m_views.scribelToolBar; }
    const std::shared_ptr<platform::Button>& fullScreenButton() const { return m_views.maximizeEditor; }
    const std::shared_ptr<platform::Button>& leaveFullScreenButton() const { return m_views.minimizeEditor; }
    const std::shared_ptr<platform::View>& panesArea() const { return m_views.browsersView; }
    const std::shared_ptr<platform::View>& documentScreen() const { return m_views.scribelsRootView; }
    const std::shared_ptr<platform::View>& bottomGradient() const { return m_views.editorBottomGradient; }
    const std::shared_ptr<platform::View>& stickyNotePaper() const { return m_views.stickyNoteBkg; }
    const std::shared_ptr<platform::Button>& foldedButton() const { return m_views.minimizedScribelToolbar; }
    const std::shared_ptr<platform::UndoManager>& kUndoManager() const { return m_undoManager; }

    // ---- What a person sees ----
    // The document screen is slid in over the panes.
    bool scribelsVisible() const { return m_visible; }
    bool isFullScreen() const { return m_fullScreen; }
    // The text view has the keyboard.
    bool isEditing() const { return m_editing; }
    // The window was made a full pane from a note (the flag the record keeps).
    bool isscribelMaximized() const { return m_maximized; }
    bool isPreviewingScribel() const { return m_previewing; }
    bool isLaidOutAsStickyNote() const;
    std::string text() const;
    std::string title() const;
    // The open document's order index, or kNoOpenDocumentTag.
    long openDocumentIndex() const;
    void setOpenDocumentIndex(long index);
    // The origin the note comes back at.
    platform::Point noteOrigin() const { return { static_cast<double>(m_noteOriginX), static_cast<double>(m_noteOriginY) }; }
    void setNoteOrigin(platform::Point origin);
    int preScribelOriginX() const { return m_noteOriginX; }
    int preScribelOriginY() const { return m_noteOriginY; }
    // The text size the settings gave the editor.
    float fontSize() const { return m_fontSize; }

    // ---- Flags the screen around sets ----
    void setEditing(bool editing) { m_editing = editing; }
    void setScribelMaximized(bool maximized) { m_maximized = maximized; }
    void setScribelsVisible(bool visible) { m_visible = visible; }
    void setFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
    // The preview page finished loading (or another page came): the preview is over.
    void endPreviewing() { m_previewing = false; }
    void setFontSize(float size) { m_fontSize = size; }
    // The text view's undo manager keeps this many steps.
    void takeUndoManager(int levels);

    // ---- The open document and saving ----
    // Makes the editor the delegate of the text view and the title field; the screen's
    // construction runs it once. The title is saved with the document when its editing
    // ends; Return ends it and gives the panes and the main tool bar back their touches.
    void connectEditor();
    void saveScribel();
    // Whether the last save could not write the editor's text to the library (a full disk):
    // until one succeeds, what the editor holds is nowhere else.
    bool lastEditUnsaved() const { return m_lastSaveFailed; }
    // Saves the editor's text before something takes its place; true when the library
    // refused it (a full disk), so it must stay: the person is told, and the save is tried
    // again every kUnsavedRetry seconds until it goes in.
    bool holdsUnsavedText();
    static constexpr double kUnsavedRetry = 10;
    // A new document never takes the place of text the library refused.
    void createNewScribel();
    void createNewScribelNoUser();
    void createNewScribelDelayed();
    // The documents-folder path of "<title>.<extension>", or nothing for a title that is
    // no file name (it holds a path separator or a NUL, or is empty).
    static std::optional<std::string> documentFilePath(const std::string& title, const std::string& extension);

    // Puts a document's text and title in the editor, and counts it.
    void showDocument(const std::string& text, const std::string& title);
    // Empties the editor, which counts its empty text: a deleted document's counts must
    // not stay beside it.
    void clearDocument();

    // ---- Keys, counters and undo ----
    static unsigned wordCountForString(const std::string& text);
    int linesCountForString(const std::string& text) const;
    // The counter label's text for a document text.
    std::string counterText(const std::string& text) const;
    // The document's counts as the counter last told them; observers hear each refresh.
    DocumentCounts counts() const { return m_counts.get(); }
    platform::PropertyObservation observeCounts(platform::ObservableProperty<DocumentCounts>::Observer observer)
    {
        return m_counts.observe(std::move(observer));
    }
    // The text-selection menu is about to show over the document: the selected text, whose
    // counts the counter shows for kSelectionCountsTime seconds (the last asking's wait
    // wins), or nothing when none is selected.
    std::string selectionForMenu();
    static constexpr double kSelectionCountsTime = 5.0;
    // The menu went: the counter tells the whole text's counts again.
    void selectionMenuDidHide() { hideSelectedWordsCounter(); }
    void hideSelectedWordsCounter();
    void refreshCounters();
    void textViewDidChange();
    void updateCharCounters();
    void insertStringIntoTextView(const std::string& string);
    void scribelHash_key();
    void scribelPuntoComa_key();
    void scribelDosPuntos_key();
    void scribelAsterisco_key();
    void scribelMenos_key();
    void scribelTilde_key();
    void scribelComillas_key();
    void scribelCursorBack();
    void scribelCursorForward();
    void scribelWordBackCursor();
    void scribelWordForwardCursor();
    void undoTextView();
    void redoTextView();

    // ---- Layouts ----
    void resizeTextEditor();
    void didPressFullEditorScreen();
    void didPressMinimizeEditorScreen();
    void didPressMinimizeEditorScreenNoAnimation();
    void closeiPhoneKeyboarAction();
    bool textViewShouldBeginEditing();
    void textViewDidEndEditing();
    // The document screen slides in over the panes, pushing them and the main tool bar off
    // to the right; the way back gives the screen it came from (the document under the
    // panes where it showed there), or slides it out to the left.
    void showScribels();
    void hideScribels();
    // Puts the fade on the text view's lower edge while the editor fills the screen.
    void placeEditorBottomGradient();
    // The part of the text the key buttons lie over is not counted as shown: the caret is
    // kept above them. Whoever moves the key buttons asks for this again.
    void keepTextClearOfKeyBar();

    // ---- The window's shapes ----
    void minimizeScribel();
    void maximizeScribel();
    void maximizeMinimizeScribel();
    void minimizeScribelToolbar();
    void maximizeScribelToolbar();
    void hideScribelToolbar();
    void showScribelToolbar();
    void closeScribel();
    void hideScribel();
    // Brings a closed or folded window back as a sticky note (a document being opened).
    void showScribelWhenClosed();
    void scribelToolbarOptions(platform::Button& sender);
    // Actions the interface may connect that have nothing to do: the document window is
    // shown by showScribelWhenClosed and dragged by its tool bar.
    void showScribel() { }
    void dragScribelButton() { }
    platform::Rect stickyNoteFrame();
    void rememberFullPaneFrames();
    void layOutStickyNoteParts();

    // ---- Preview and export ----
    void previewHTMLScribel();
    // Makes the page on a worker and loads it into `webView` when it comes (the newest text
    // asked for wins); says so in pane 3 when the page is too costly to make.
    void previewMarkDownHTML_webView(const std::string& text, const std::shared_ptr<platform::WebView>& webView);
    bool isPreviewUnderway() const;
    // The preview's HTML for a Markdown text: HTML in the text shows as text, links keep
    // only web and relative addresses.
    static std::string markdownHTML(const std::string& text);
    // The page the preview loads around that HTML, with scripts forbidden by its policy.
    static std::string previewPage(const std::string& body);
    static const char* previewPagePolicy();
    void emailScribel();
    void emailPDFScribel();
    void printScribel();
    void copyScribel();
    // The current pane's title and address, or the selected web text, appended.
    void scribelContextMenuL();
    void scribelContextMenu();

private:
    // The full pane's frames as the interface gave them.
    struct WindowFrames {
        platform::Rect window, toolbar, title, text;
    };
    class TextViewCallbacks;
    class TitleFieldCallbacks;

    void presentDocumentMail(
        const std::string& title, const std::optional<std::string>& file, const std::string& mimeType, const std::string& fileNameFormat);
    // Keeps the editor's text across making a document when none is open.
    void ensureOpenDocument();
    void retryUnsavedTextSoon();
    // The panes come back from under the full-screen editor.
    void restorePaneFrames();
    // Where the text may reach down to, and where a pane's top edge lies, in the
    // coordinates of the text's window.
    double textRoomBottom() const;
    double paneEdgeInDocument(const platform::View& pane) const;
    void connectTitleField();

    DocumentEditorRoles m_roles;
    platform::ObservableProperty<DocumentCounts> m_counts { "counts" };
    // Animations' ends that outlive the editor find this gone.
    std::shared_ptr<const int> m_lifetime { std::make_shared<const int>(0) };
    Views m_views;
    std::shared_ptr<platform::UndoManager> m_undoManager;
    std::shared_ptr<TextViewCallbacks> m_textViewDelegate;
    std::shared_ptr<TitleFieldCallbacks> m_titleDelegate;
    std::shared_ptr<platform::ActionSheetDelegate> m_optionsSheetDelegate;
    bool m_editing { false };
    bool m_fullScreen { false };
    bool m_maximized { false };
    bool m_previewing { false };
    bool m_visible { false };
    bool m_lastSaveFailed { false };
    // A retry's failure says nothing: the person was told when the text was held.
    bool m_quietSave { false };
    // Where the document screen lay before it came in alone, for its way back.
    std::optional<double> m_documentScreenXBeforeAlone;
    float m_fontSize { 0 };
    // The line counter's size: 20 on the tablet, 14 on the phone, whatever the style.
    float m_lineHeightSize { 0 };
    int m_noteOriginX { 300 };
    int m_noteOriginY { 200 };
    std::optional<WindowFrames> m_fullPaneFrames;
    std::unique_ptr<MarkdownPreviewMaker> m_previewMaker;
    std::weak_ptr<platform::WebView> m_previewWebView;
};
