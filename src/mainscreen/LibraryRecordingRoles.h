#pragma once

// The parts the rest of the screen plays for the library recording, each a small interface:
// the library it stores into, the screen it takes pictures of, the panes it names records
// after, their feed and reader modes, the panes' places (moved for the picture and put
// back), the open document and read-aloud's language. Where doing nothing is sound (no
// curtain, no document being typed into) a role has default bodies.

#include <array>
#include <memory>
#include <string>

class DbManager;
class FileHelper;
struct PaneState;

namespace platform {
class View;
}

// The library: the store records go into and the helper that makes their item folders.
class LibraryRecordingLibrary {
public:
    virtual ~LibraryRecordingLibrary() = default;

    // Null while there is no library: nothing is recorded.
    virtual DbManager* libraryStore() = 0;
    virtual FileHelper* fileHelper() = 0;
};

// The screen: its own view and the panes' container (the device: ScreenDevice.h).
class LibraryRecordingScreen {
public:
    virtual ~LibraryRecordingScreen() = default;

    virtual std::shared_ptr<platform::View> screenView() = 0;
    virtual std::shared_ptr<platform::View> panesView() = 0;
    // Set only while the session is being saved.
    virtual bool isSavingSession() const = 0;
    // The tap-blocking curtain goes once the record is made.
    virtual void hideCurtain() { }
};

// What the panes a record is named after do for it beyond the panes themselves
// (ScreenPanes.h).
class LibraryRecordingPanes {
public:
    virtual ~LibraryRecordingPanes() = default;

    // The panes' pages report to the screen again.
    virtual void reattachPageDelegates() = 0;
};

// Each pane's feed and reader mode (browser/ReadingList.h), and its read-later copy.
class LibraryRecordingPageModes {
public:
    virtual ~LibraryRecordingPageModes() = default;

    virtual bool isRSSActivated(int pane) const = 0;
    // The address of the feed the pane shows.
    virtual std::string RSSfeeds(int pane) const = 0;
    virtual bool isReaderActivated(int pane) const = 0;
    // The read-later copy of the pane's page, which stores its own record.
    virtual void saveReadLaterOffline(int pane) = 0;
};

// The panes' places, which a record keeps, and which the picture of a page moves for a
// moment.
class LibraryRecordingLayout {
public:
    virtual ~LibraryRecordingLayout() = default;

    virtual bool isTriViewActivated() const = 0;
    virtual std::array<double, 3> paneOrigins() = 0;
    virtual void setPaneOrigins(const std::array<double, 3>& origins) = 0;
    virtual void layOutPanesForCapture(int pane) = 0;
    virtual void resizeWebViews() { }
};

// The open document: its window (whose tag is its record's place), title and text.
class LibraryRecordingDocument {
public:
    virtual ~LibraryRecordingDocument() = default;

    virtual std::shared_ptr<platform::View> documentWindow() = 0;
    virtual long openDocumentTag() const = 0;
    virtual std::string documentTitle() const = 0;
    virtual std::string documentText() const = 0;
    virtual bool isEditorFullScreen() const { return false; }
    virtual bool isDocumentMaximized() const { return false; }
    virtual void endDocumentTyping() { }
};

// Read-aloud's language, which every record stores.
class LibraryRecordingSpeech {
public:
    virtual ~LibraryRecordingSpeech() = default;

    virtual std::string readAloudLanguage() const = 0;
    virtual void setReadAloudLanguage(const std::string& language) = 0;
};

// The roles together, as the recording is built with them; they outlive it.
struct LibraryRecordingRoles {
    LibraryRecordingLibrary& library;
    LibraryRecordingScreen& screen;
    LibraryRecordingPanes& panes;
    LibraryRecordingPageModes& pageModes;
    LibraryRecordingLayout& layout;
    LibraryRecordingDocument& document;
    LibraryRecordingSpeech& speech;
};

// Every role at once, for one object that plays them all (the screen, or a test's fake).
class LibraryRecordingAllRoles : public LibraryRecordingLibrary,
                                 public LibraryRecordingScreen,
                                 public LibraryRecordingPanes,
                                 public LibraryRecordingPageModes,
                                 public LibraryRecordingLayout,
                                 public LibraryRecordingDocument,
                                 public LibraryRecordingSpeech {
public:
    LibraryRecordingRoles roles() { return { *this, *this, *this, *this, *this, *this, *this }; }
};
