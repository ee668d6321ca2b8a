#pragma once

// What the sheets' commands ask of the screen around them, by the part each role plays: a
// handful of operations each. One object may play several roles;
// CommandSheetRoles::playedBy hands all of them from one that plays them all. Operations a
// screen without the thing asked may skip have empty bodies. The operations keep the
// screen's names.

#include <memory>
#include <string>

class InPageScripts;
struct PaneState;

namespace platform {
class Image;
}

// The link, its text and the picture under the hold a sheet was opened for.
struct SheetPressedElements {
    std::string href;
    std::string text;
    std::string imgSrc;
};

// The hold on a page the sheet was opened for, and the sheet's own flag.
class CommandSheetPress {
public:
    virtual ~CommandSheetPress() = default;
    // The elements under the last hold on a page.
    virtual SheetPressedElements pressedElements() const = 0;
    // No link or picture sheet is up any more.
    virtual void sheetClosed() { }
    // While a sketch is painted no row runs; a screen without a sketch paints none.
    virtual bool isPaintingSketch() const { return false; }
};

// The window the sheet is over (what it tells the person: ScreenNotices.h).
class CommandSheetWindow {
public:
    virtual ~CommandSheetWindow() = default;
    virtual void hideCortain() { }
};

// The launcher: the icon a confirmation deletes, and its background.
class CommandSheetLauncher {
public:
    virtual ~CommandSheetLauncher() = default;
    // The icon whose deletion the sheet confirmed is deleted.
    virtual void deletePendingDocument() = 0;
    // Nothing when the launcher has no background view.
    virtual void setLauncherBackground(const std::shared_ptr<platform::Image>& /*picture*/) { }
};

// What the web panes do to save and shorten what the sheet was opened on, beyond the panes
// themselves (ScreenPanes.h).
class CommandSheetPanes {
public:
    virtual ~CommandSheetPanes() = default;
    virtual const InPageScripts& inPageScripts() const = 0;
    // The pane takes its shortening script's report once (PageCommandGate.h).
    virtual void awaitShortenedLink(int pane) = 0;
    // Saves the pane's page for later reading on a later turn of the run loop.
    virtual void saveReadLaterOfflineSoon(int pane) = 0;
};

// Where a pressed link goes: a window of its own, a post, a mail.
class CommandSheetLinks {
public:
    virtual ~CommandSheetLinks() = default;
    virtual void openURLInNewWindow(const std::string& url) = 0;
    virtual void facebookPostLink_textLink(const std::string& link, const std::string& text) = 0;
    virtual void emailLinkContextMenu_textLink(const std::string& link, const std::string& text) = 0;
};

// The open document: its text and how much of the screen it takes.
class CommandSheetDocument {
public:
    virtual ~CommandSheetDocument() = default;
    virtual bool hasDocumentTextView() const = 0;
    virtual std::string documentText() const = 0;
    virtual bool isDocumentMaximized() const = 0;
    virtual void maximizeMinimizeScribel() = 0;
    virtual void minimizeScribelToolbar() = 0;
};

// What the open document is turned into: a mail, a preview, speech.
class CommandSheetDocumentOutput {
public:
    virtual ~CommandSheetDocumentOutput() = default;
    virtual void emailScribel() = 0;
    virtual void previewHTMLScribel() = 0;
    virtual void makeRemoteTTS_lang(const std::string& text, const std::string& language) = 0;
};

// The roles together, as the commands are built with them; they outlive the commands.
struct CommandSheetRoles {
    CommandSheetPress& press;
    CommandSheetWindow& window;
    CommandSheetLauncher& launcher;
    CommandSheetPanes& panes;
    CommandSheetLinks& links;
    CommandSheetDocument& document;
    CommandSheetDocumentOutput& documentOutput;

    template<typename Player>
    static CommandSheetRoles playedBy(Player& player)
    {
        return { player, player, player, player, player, player, player };
    }
};

// Every role at once, for one object that plays them all (the screen, or a test's fake).
class CommandSheetAllRoles : public CommandSheetPress,
                             public CommandSheetWindow,
                             public CommandSheetLauncher,
                             public CommandSheetPanes,
                             public CommandSheetLinks,
                             public CommandSheetDocument,
                             public CommandSheetDocumentOutput {
public:
    CommandSheetRoles roles() { return CommandSheetRoles::playedBy(*this); }
};
