#pragma once

// What the reading list asks of the screen around it, by the part each role plays: a handful
// of operations each. The window and what the person is told are the web panes' own role
// (WebPanesRoles.h), which the screen already plays for them. One object may play every
// role; ReadingListRoles::playedBy hands them all from it. Where doing nothing is sound (no
// history, no bar buttons, no document, no launcher) a role has default bodies.

#include "browser/WebPanesRoles.h"

#include <array>
#include <memory>
#include <string>

class DbManager;
class FileHelper;
struct LumoItem;
struct PaneState;

namespace platform {
class Button;
class Image;
}

// What it does to the panes whose pages it reads, beyond the panes themselves
// (ScreenPanes.h). Panes are numbered 1 to 3.
class ReadingListPanes {
public:
    virtual ~ReadingListPanes() = default;

    // The pane's address joins its history; a screen without history keeps none.
    virtual void addCurrentURLToHistory(int /*pane*/) { }
    virtual void reloadPane(int pane) = 0;
    // After a copy: the panes' web views report to the screen again.
    virtual void reattachWebViews() { }
};

// The browser bar's buttons and the bar itself; null buttons where the interface has none.
class ReadingListBar {
public:
    virtual ~ReadingListBar() = default;

    virtual std::shared_ptr<platform::Button> readerButton() { return nullptr; }
    virtual std::shared_ptr<platform::Button> feedButton() { return nullptr; }
    virtual std::shared_ptr<platform::Button> readAloudButton() { return nullptr; }
    virtual void animateButton(platform::Button& /*button*/) { }
    // The bar comes back after a copy (late enough that a tap meant for the copy does not
    // reach it).
    virtual void enableBrowsersMainToolBar() { }
};

// The reader script's reports and reading the cleaned page aloud.
class ReadingListReader {
public:
    virtual ~ReadingListReader() = default;

    // The pane takes the reader script's report of `number` once (PageCommandGate.h).
    virtual void awaitReaderCompletion(int pane, int number) = 0;
    virtual void readAloudPaneThree() = 0;
    virtual std::string readAloudLanguage() const = 0;
};

// The panes' places, which a read-later copy moves for its picture and puts back.
class ReadingListLayout {
public:
    virtual ~ReadingListLayout() = default;

    // The panes' pages are laid out again.
    virtual void resizeWebViews() { }
    virtual double availableHeight() const = 0;
    virtual std::array<double, 3> paneOrigins() = 0;
    virtual void setPaneOrigins(const std::array<double, 3>& origins) = 0;
    // The pane is placed whole on the screen for its picture.
    virtual void layOutPanesForCapture(int /*pane*/) { }
    // The curtain over the panes lifts once the copy is made.
    virtual void hideFrontalWhiteCortain() { }
};

// The document open beside the panes; a screen without one has none.
class ReadingListDocument {
public:
    virtual ~ReadingListDocument() = default;

    // The keyboard of a document being edited goes away before a pane changes its page.
    virtual void endDocumentTyping() { }
    virtual bool isDocumentMaximized() const { return false; }
    // Its tag; 0 for none.
    virtual long openDocumentTag() const { return 0; }
};

// The library read-later copies are kept in.
class ReadingListLibrary {
public:
    virtual ~ReadingListLibrary() = default;

    virtual DbManager* dbManager() = 0;
    virtual FileHelper* fileHelper() = 0;
    // The panes' picture for the record's icon; null when there is none. The site's icon
    // is drawn into the record's stored picture when it arrives.
    virtual std::shared_ptr<platform::Image> pagePicture(const std::string& /*faviconHost*/, const std::string& /*identifier*/)
    {
        return nullptr;
    }
    virtual bool saveImageBackup_name(const platform::Image& image, const std::string& relativePath) = 0;
    // The launcher shows the new record's icon; a screen without a launcher shows none.
    virtual void showNewRecordIcon(const std::string& /*table*/) { }
    virtual void openLibraryRecordInPane(const LumoItem& record, int pane) = 0;
};

// The roles together, as the reading list is built with them; they outlive it.
struct ReadingListRoles {
    WebPanesWindow& window;
    ReadingListPanes& panes;
    ReadingListBar& bar;
    ReadingListReader& reader;
    ReadingListLayout& layout;
    ReadingListDocument& document;
    ReadingListLibrary& library;

    template<typename Player>
    static ReadingListRoles playedBy(Player& player)
    {
        return { player, player, player, player, player, player, player };
    }
};

// The reading list's own roles at once, for one object that plays them all (the screen, or a
// test's fake); the window comes with it where that object plays it too.
class ReadingListAllRoles : public ReadingListPanes,
                            public ReadingListBar,
                            public ReadingListReader,
                            public ReadingListLayout,
                            public ReadingListDocument,
                            public ReadingListLibrary {
public:
    ReadingListRoles roles(WebPanesWindow& window) { return { window, *this, *this, *this, *this, *this, *this }; }
};
