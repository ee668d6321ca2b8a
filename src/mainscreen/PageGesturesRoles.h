#pragma once

// The parts the rest of the screen plays for the page gestures, each a small interface: the
// screen's views and turn, the panes, their layout and the bars, the halo's menus, the text
// picked on a page, what else holds the screen's attention, the open document and the voice.
// Where doing nothing is sound (a screen with no document, no voice, no launcher) a role has
// default bodies, so a fake overrides only what its test watches.

#include "platform/graphics/Geometry.h"
#include "platform/net/URLRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CommandSheet;
struct PaneState;

namespace platform {
class View;
class WebView;
}

// The views the gestures attach to and look into, and which way the screen is turned (the
// device itself: ScreenDevice.h).
class PageGesturesScreen {
public:
    virtual ~PageGesturesScreen() = default;

    virtual std::shared_ptr<platform::View> mainView() = 0;
    // The panes' area, the main tool bar and the panes' shared tool bar.
    virtual std::shared_ptr<platform::View> panesArea() = 0;
    virtual std::shared_ptr<platform::View> mainToolBar() { return nullptr; }
    virtual std::shared_ptr<platform::View> panesToolBar() { return nullptr; }
    // Upright unless told otherwise.
    virtual bool isLandscapeLeft() const { return false; }
    virtual bool isUpsideDown() const { return false; }
};

// What the panes do for the gestures beyond the panes themselves (ScreenPanes.h); panes are
// numbered 1 to 3, another number names no pane.
class PageGesturesPanes {
public:
    virtual ~PageGesturesPanes() = default;

    virtual void setCurrentPane(int pane) = 0;
    // Makes the pane the current one, its bar and number showing.
    virtual void showSelectedTab(int pane) { setCurrentPane(pane); }
    virtual void showCurrentPaneNumber() { }
    // The pane shows a feed's list, which has no link or picture menu.
    virtual bool isFeedShown(int /*pane*/) const { return false; }
    // The bundle's utility script, which brings the probes into a page.
    virtual const std::string& utilitiesScript() const = 0;
};

// Where the panes and bars go, and what a pane needs to start afresh.
class PageGesturesLayout {
public:
    virtual ~PageGesturesLayout() = default;

    // The height the panes may fill.
    virtual double availableHeight() const = 0;
    virtual void resizeWebViews() { }
    virtual void dragPanes(platform::Point /*point*/) { }
    // Pane 1 or 2 starts afresh on a new web view with this request.
    virtual void restartPane(int pane, const std::optional<platform::net::URLRequest>& request) = 0;
    virtual unsigned freeMemoryKiB() const = 0;
    // The bars the swipes move.
    virtual void slideMainToolBar() { }
    virtual void showLateralToolBar() { }
};

// What the link and picture halo offers for the point held.
struct LinkMenuItems {
    bool hasImage { false };
    bool hasPDF { false };
    bool isTalkable { false };
};

// The halo's menus, which a hold or a secondary click over a link or picture opens, and the
// about panel a touch closes.
class PageGesturesHalo {
public:
    virtual ~PageGesturesHalo() = default;

    virtual bool isHaloMenuVisible() const = 0;
    // The halo opens its link and picture menu at a point of the main view.
    virtual void openLinkMenu(platform::Point at, LinkMenuItems items) = 0;
    virtual void setContextualSheetVisible(bool visible) = 0;
    // The handler of the link and picture sheet's commands.
    virtual std::function<void(const CommandSheet&, int)> sheetCommandHandler() = 0;
    // The last touch fell on the document's tool bar.
    virtual bool isDocumentBarTapped() const { return false; }
    // The about panel; closing it also takes the curtain away.
    virtual bool isAboutPanelVisible() const { return false; }
    virtual void closeAboutPanel() { }
};

// What was picked on a page, which the halo's commands read.
class PageGesturesSelection {
public:
    virtual ~PageGesturesSelection() = default;

    virtual void setSelectedWebText(std::string text) = 0;
    virtual void clearSelectedWebText() = 0;
    // The picked text's parts between spaces.
    virtual void setNSelectedWebWords(int parts) = 0;
    // A probe's answer: the tags under the point held.
    virtual void setSelectedWebTagsString(std::string tags) = 0;
};

// What else holds the screen's attention, so that a touch on a page means nothing.
class PageGesturesFocus {
public:
    virtual ~PageGesturesFocus() = default;

    // A mail composer is up: the screen's touches wait.
    virtual bool isEditingMail() const { return false; }
    virtual bool isLauncherVisible() const { return false; }
    // A field of the launcher types.
    virtual bool isTypingInLauncher() const { return false; }
    // A text field of the screen (the address, the web search, the document title) types.
    virtual bool isTypingInScreenField() const { return false; }
    // The tap curtain under the address bar, and the bar put away.
    virtual bool isTapCurtainShown() const { return false; }
    virtual void hideAddressBar() { }
    // The launcher's saved documents, which a double tap on the document bar brings.
    virtual void showSavedDocuments() { }
};

// The open document, whose selection the text-selection menu offers and whose counter tells
// its counts.
class PageGesturesDocument {
public:
    virtual ~PageGesturesDocument() = default;

    virtual bool isEditingDocument() const { return false; }
    virtual std::shared_ptr<platform::View> documentView() { return nullptr; }
    virtual void resizeTextEditor() { }
    // The counter under the document tells the whole text's counts again.
    virtual void showDocumentCounts() { }
    // The text-selection menu is about to show over the document: its selected text, or
    // nothing; the document's counter shows the selection's counts for a while.
    virtual std::string documentSelectionForMenu() { return {}; }
};

// The voice and its avatar, which a tap on the avatar pauses.
class PageGesturesReadAloud {
public:
    virtual ~PageGesturesReadAloud() = default;

    // A finger at the point drags the avatar.
    virtual bool isAvatarDraggedAt(platform::Point /*point*/) const { return false; }
    // Speaking, or paused in the middle of a reading.
    virtual bool isReading() const { return false; }
    virtual void pauseReadAloud() { }
    // An export is being made: the document's selection is not offered.
    virtual bool isGeneratingMP3() const { return false; }
};

// The roles together, as the page gestures are built with them; they outlive the gestures.
struct PageGesturesRoles {
    PageGesturesScreen& screen;
    PageGesturesPanes& panes;
    PageGesturesLayout& layout;
    PageGesturesHalo& halo;
    PageGesturesSelection& selection;
    PageGesturesFocus& focus;
    PageGesturesDocument& document;
    PageGesturesReadAloud& readAloud;
};

// Every role at once, for one object that plays them all (the screen, or a test's fake).
class PageGesturesAllRoles : public PageGesturesScreen,
                             public PageGesturesPanes,
                             public PageGesturesLayout,
                             public PageGesturesHalo,
                             public PageGesturesSelection,
                             public PageGesturesFocus,
                             public PageGesturesDocument,
                             public PageGesturesReadAloud {
public:
    PageGesturesRoles roles() { return { *this, *this, *this, *this, *this, *this, *this, *this }; }
};
