#pragma once

// What the document editor asks of the screen around it, by the part each role plays: a
// handful of operations each. One object may play several roles;
// DocumentEditorRoles::playedBy hands all of them from one that plays them all. Where doing
// nothing is sound (a screen without that bar, handle or page) the body is empty. The
// operations keep the screen's names.

#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>

class CommandSheet;
class DbManager;
struct LumoItem;

namespace platform {
class MailComposeViewController;
class View;
}

// The window the editor opens in, and what it tells the person.
class DocumentEditorWindow {
public:
    virtual ~DocumentEditorWindow() = default;
    virtual std::shared_ptr<platform::View> mainView() = 0;
    virtual bool isPad() const = 0;
    virtual bool isLandscape() const = 0;
    // A notice under the application's alert title, or under a pane's title.
    virtual void showNotice(const std::string& text, double seconds) = 0;
    virtual void showPaneNotice(int pane, const std::string& text, double seconds) = 0;
};

// Work the editor puts off: the save after typing pauses, the window's folding.
class DocumentEditorDelays {
public:
    virtual ~DocumentEditorDelays() = default;
    // Runs `work` after `seconds` while the screen lives; a later call with the same
    // selector does not withdraw it, `cancelDelayed` does.
    virtual void afterDelay(double seconds, const std::string& selector, std::function<void()> work) = 0;
    virtual void cancelDelayed(const std::string& selector) = 0;
};

// The library the open document is saved in, and the launcher's icons of its documents.
class DocumentEditorLibrary {
public:
    virtual ~DocumentEditorLibrary() = default;
    // Saving: not while the screen is starting or the launcher covers it.
    virtual bool maySaveDocument() const = 0;
    virtual DbManager* documentLibrary() = 0;
    // Adds the editor's document to the library as a new record, which becomes the open one.
    virtual void recordNewDocument() = 0;
    // The panes' part of the document's record: their addresses, positions and layout.
    virtual void fillPaneFields(LumoItem& record) = 0;
    virtual void refreshDocumentIcons() { }
};

// The on-screen keyboard and the screen's fields that take it.
class DocumentEditorKeyboard {
public:
    virtual ~DocumentEditorKeyboard() = default;
    virtual bool isSoftKeyboardActive() const { return false; }
    // The phone's keyboard-close button and the key buttons' bar; either may be missing.
    virtual std::shared_ptr<platform::View> hideKeyboardButton() { return nullptr; }
    virtual std::shared_ptr<platform::View> keyboardToolBar() { return nullptr; }
    // The launcher's flag that one of the screen's fields has the keyboard: typing in the
    // document sets it, so that the launcher's search field yields the keyboard, and so
    // does the title on the tablet while it is edited.
    virtual bool isTypingInLauncherField() const { return false; }
    virtual void setTypingInLauncherField(bool /*typing*/) { }
    // Return in any of the screen's fields leaves an offline copy's page behind.
    virtual void leaveOfflinePage() { }
};

// The panes 1..3, which the full-screen editor sends off the screen and brings back.
class DocumentEditorPanes {
public:
    virtual ~DocumentEditorPanes() = default;
    virtual std::shared_ptr<platform::View> paneView(int pane) = 0;
    virtual platform::Rect previousPaneFrame(int pane) = 0;
    virtual void setPreviousPaneFrame(int pane, platform::Rect frame) = 0;
    // Pane 1's drag handle, shown while the document is a note.
    virtual std::shared_ptr<platform::View> paneDragHandle() { return nullptr; }
};

// The screen's layout around the document: the height it may take, and the panes' root
// and the main tool bar, which the document screen pushes aside.
class DocumentEditorLayout {
public:
    virtual ~DocumentEditorLayout() = default;
    virtual double availableHeight() = 0;
    virtual std::shared_ptr<platform::View> panesRootView() = 0;
    virtual std::shared_ptr<platform::View> mainToolBar() = 0;
    virtual void resizeWebViews() { }
};

// The document tool bar's options sheet, which runs the screen's sheet commands.
class DocumentEditorSheets {
public:
    virtual ~DocumentEditorSheets() = default;
    virtual std::function<void(const CommandSheet&, int)> sheetCommandHandler() = 0;
    virtual void setContextualSheetVisible(bool /*visible*/) { }
};

// The current pane's page, whose title and address or selected text the document takes
// (none for the application's own pages).
class DocumentEditorPage {
public:
    virtual ~DocumentEditorPage() = default;
    virtual std::string currentPageTitle() { return {}; }
    virtual std::string currentPageAddress() { return {}; }
    virtual std::string selectedWebText() { return {}; }
};

// Where the document goes out: a mail, a print, the preview.
class DocumentEditorOutput {
public:
    virtual ~DocumentEditorOutput() = default;
    // Shows the composer, whose report the main screen takes.
    virtual void presentMail(const std::shared_ptr<platform::MailComposeViewController>& composer) = 0;
    // The tablet's print dialog points at this button; nothing on the phone.
    virtual std::shared_ptr<platform::View> printAnchor() { return nullptr; }
    // Pane 3 comes up (half the screen) with the preview page of `text` under `title`.
    virtual void showPreviewInPaneThree(const std::string& text, const std::string& title) = 0;
};

// The roles together, as the editor is built with them; they outlive it.
struct DocumentEditorRoles {
    DocumentEditorWindow& window;
    DocumentEditorDelays& delays;
    DocumentEditorLibrary& library;
    DocumentEditorKeyboard& keyboard;
    DocumentEditorPanes& panes;
    DocumentEditorLayout& layout;
    DocumentEditorSheets& sheets;
    DocumentEditorPage& page;
    DocumentEditorOutput& output;

    template<typename Player>
    static DocumentEditorRoles playedBy(Player& player)
    {
        return { player, player, player, player, player, player, player, player, player };
    }
};

// Every role at once, for one object that plays them all (the screen, or a test's fake).
class DocumentEditorAllRoles : public DocumentEditorWindow,
                               public DocumentEditorDelays,
                               public DocumentEditorLibrary,
                               public DocumentEditorKeyboard,
                               public DocumentEditorPanes,
                               public DocumentEditorLayout,
                               public DocumentEditorSheets,
                               public DocumentEditorPage,
                               public DocumentEditorOutput {
public:
    DocumentEditorRoles roles() { return DocumentEditorRoles::playedBy(*this); }
};
