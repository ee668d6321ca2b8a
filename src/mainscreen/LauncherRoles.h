#pragma once

// What the launcher asks of the screen around it, by the part each role plays: a handful of
// operations each. One object may play every role; LauncherRoles::playedBy hands them all
// from it. Where doing nothing is sound (a screen with no document title, preview icon or
// panes' toolbar to move) the body is empty.

#include "platform/graphics/Geometry.h"

#include <optional>
#include <string>

class DbManager;

namespace platform {
class View;
}

// The screen the panel slides over, how it stands and whether it takes touches.
class LauncherWindow {
public:
    virtual ~LauncherWindow() = default;

    virtual platform::View* launcherScreenView() = 0;
    virtual bool launcherIsLandscape() const = 0;
    virtual bool launcherAppIsFinishing() const { return false; }
    // While the keyboard is up for the panel the screen behind takes no touches; the pane
    // address fields are included unless `mainOnly`.
    virtual void launcherSetScreenTouchesEnabled(bool enabled, bool mainOnly) = 0;
};

// What the panel covers as it comes up: the tap curtain and the preview icon.
class LauncherCover {
public:
    virtual ~LauncherCover() = default;

    virtual void launcherShowCurtain() = 0;
    virtual void launcherHideCurtain() = 0;
    virtual void launcherRemovePreviewIcon() { }
};

// The panes beside the panel, and the pages it loads in them.
class LauncherPanes {
public:
    virtual ~LauncherPanes() = default;

    // The bar of the pane that has the focus, in the screen view's coordinates; nothing
    // while no open pane has it.
    virtual std::optional<platform::Rect> launcherFocusedPaneBar() { return std::nullopt; }
    // The phone hides the panes' toolbar under the panel and gives it back after.
    virtual void launcherHidePanesToolbar() { }
    virtual void launcherRestorePanesToolbar() { }
    // Return in one of the panel's fields: the page loaded next is no offline copy.
    virtual void launcherLeaveOfflinePage() { }
    // A command typed into the search field (browser/BrowserRules.h, isSystemCommand) loads
    // in pane 1 through its load filter, as any page's does.
    virtual void launcherLoadTypedCommand(const std::string& command) = 0;
};

// The library the rows show, and what becomes of an icon's record.
class LauncherLibrary {
public:
    virtual ~LauncherLibrary() = default;

    virtual DbManager* launcherLibrary() = 0;
    // An icon was tapped to open its record.
    virtual void launcherOpenItem(int orderIndex, const std::string& type) = 0;
    virtual void launcherDeleteItemFolder(const std::string& folder) = 0;
};

// The document being edited as the panel comes up: it is saved and its text (and title)
// stop typing.
class LauncherDocument {
public:
    virtual ~LauncherDocument() = default;

    virtual void launcherSaveOpenDocument() = 0;
    virtual void launcherEndDocumentTyping(bool includingTitle) = 0;
    // The phone shows the document's title under the saved documents' row.
    virtual void launcherShowDocumentTitle() { }
};

// The open document (its view's tag is its order index) as the rows change under it.
class LauncherOpenDocument {
public:
    virtual ~LauncherOpenDocument() = default;

    virtual long launcherOpenDocumentIndex() const = 0;
    virtual void launcherSetOpenDocumentIndex(long index) = 0;
    virtual void launcherSetOpenDocumentTitle(const std::string& title) = 0;
    // The open document's record was deleted: the editor empties.
    virtual void launcherOpenDocumentDeleted() = 0;
    // The last document was deleted: a new one is started.
    virtual void launcherDocumentsEmptied() = 0;
};

// The roles together, as the launcher is built with them; they outlive it.
struct LauncherRoles {
    LauncherWindow& window;
    LauncherCover& cover;
    LauncherPanes& panes;
    LauncherLibrary& library;
    LauncherDocument& document;
    LauncherOpenDocument& openDocument;

    template<typename Player>
    static LauncherRoles playedBy(Player& player)
    {
        return { player, player, player, player, player, player };
    }
};

// Every role at once, for one object that plays them all (the screen, or a test's fake).
class LauncherAllRoles : public LauncherWindow,
                         public LauncherCover,
                         public LauncherPanes,
                         public LauncherLibrary,
                         public LauncherDocument,
                         public LauncherOpenDocument {
public:
    LauncherRoles roles() { return LauncherRoles::playedBy(*this); }
};
