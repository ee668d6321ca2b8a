#pragma once

// The parts the rest of the screen plays for the screen window, each a small interface: the
// device, the turn, the panes, the document, the keyboard, the touches, the sketch and the
// avatar. Where doing nothing is sound (a screen with no halo, no launcher, no sketch, no
// avatar) a role has default bodies, so a fake overrides only what its test watches.

#include "platform/graphics/Geometry.h"

#include <array>
#include <memory>

namespace platform {
class TextView;
class Touch;
class View;
}

// The main view, and whether the device is the tablet.
class ScreenWindowDevice {
public:
    virtual ~ScreenWindowDevice() = default;

    virtual std::shared_ptr<platform::View> windowMainView() = 0;
    virtual bool windowIsPad() const = 0;
};

// What a turn moves and what it closes first.
class ScreenWindowTurn {
public:
    virtual ~ScreenWindowTurn() = default;

    // The views a turn moves; the interface may leave any of them out.
    struct TurnedViews {
        std::shared_ptr<platform::View> browsersRoot;
        std::shared_ptr<platform::View> documentScreen;
        std::shared_ptr<platform::View> URLToolbar;
        std::shared_ptr<platform::View> searchToolbar;
        // Panes 1..3's sheets (index 0 is pane 1).
        std::array<std::shared_ptr<platform::View>, 3> paneSheets;
    };
    virtual TurnedViews windowTurnedViews() { return {}; }
    // Before a turn: the full-screen editor shrinks, the launcher goes and no field types.
    virtual void windowPrepareForTurn() { }
    // The phone turning to landscape closes the popover shown and the curtain.
    virtual void windowClosePopoverAndCurtain() { }
    virtual void windowTurnHaloMenu(bool /*landscape*/) { }
};

// The panes: laid out again, selected, dragged by their bars.
class ScreenWindowPanes {
public:
    virtual ~ScreenWindowPanes() = default;

    virtual void windowResizeWebViews() = 0;
    virtual void windowShowSelectedTab(int pane) = 0;
    virtual void windowDragPanes(platform::Point location) = 0;
    // A drag of the panes' bar has ended: the panes say where it left them.
    virtual void windowPanesDragEnded() { }
    // Withdraws the pending pane resize and, for a drag, the pending halo of the panes' bar.
    virtual void windowCancelPendingResize(bool /*andHalo*/) { }
};

// The document's text, which the keyboard types into.
class ScreenWindowDocument {
public:
    virtual ~ScreenWindowDocument() = default;

    virtual std::shared_ptr<platform::TextView> windowDocumentTextView() { return nullptr; }
    virtual bool windowIsEditorFullScreen() const { return false; }
    virtual void windowResizeTextEditor() { }
};

// What the on-screen keyboard coming and going tells the rest of the screen.
class ScreenWindowKeyboard {
public:
    virtual ~ScreenWindowKeyboard() = default;

    // A mail composer is up: the keyboard is its own.
    virtual bool windowIsEditingMail() const { return false; }
    virtual void windowSetTypingInField(bool /*typing*/) { }
    virtual void windowHideLauncherIfVisible() { }
    // The keyboard went down: a shown URL bar stops typing and goes.
    virtual void windowKeyboardHidden() { }
};

// The main view's touches: the views they may land on and what a touch down does.
class ScreenWindowTouches {
public:
    virtual ~ScreenWindowTouches() = default;

    struct TouchedViews {
        std::shared_ptr<platform::View> curtain;
        std::shared_ptr<platform::View> launcherToolbar;
        std::shared_ptr<platform::View> documentText;
        std::shared_ptr<platform::View> documentToolbar;
        std::shared_ptr<platform::View> documentTitle;
        std::shared_ptr<platform::View> URLToolbar;
        // Panes 1..3's toolbars and their bars' backgrounds (index 0 is pane 1).
        std::array<std::shared_ptr<platform::View>, 3> paneToolbars;
        std::array<std::shared_ptr<platform::View>, 3> paneBarBackgrounds;
    };
    virtual TouchedViews windowTouchedViews() { return {}; }
    // A touch on the curtain closes the launcher or the URL bar above it; false when the
    // touch ends there (the launcher's field is typing).
    virtual bool windowCurtainTouched() { return true; }
    // Whether the launcher, the mail composer or another part takes every touch now.
    virtual bool windowTouchesTakenElsewhere() const { return false; }
    virtual void windowNoteTouchDown(platform::Point /*location*/) { }
    virtual void windowNoteDocumentToolbarTouched(bool /*touched*/) { }
    virtual void windowDispatchFirstTouch(platform::Point location) = 0;
    virtual void windowTwoTapsSoon() = 0;
};

// The sketch: whether it draws now, where a touch lies on it, and its strokes.
class ScreenWindowSketch {
public:
    virtual ~ScreenWindowSketch() = default;

    virtual bool windowIsSketching() const { return false; }
    virtual platform::Point windowSketchPoint(const platform::Touch& /*touch*/, platform::Point inMainView) { return inMainView; }
    virtual void windowSketchBegan(platform::Point /*location*/) { }
    virtual void windowSketchMoved(platform::Point /*location*/) { }
    virtual void windowSketchEnded() { }
};

// The avatar: whether a point grabs it, a tap on it, carrying it and letting it go, and its
// place once the screen turned.
class ScreenWindowAvatar {
public:
    virtual ~ScreenWindowAvatar() = default;

    virtual bool windowAvatarGrabbed(platform::Point /*location*/) { return false; }
    virtual void windowAvatarTapped() { }
    virtual void windowDragAvatar(platform::Point /*location*/) { }
    virtual void windowReleaseAvatar() { }
    // The shown avatar goes back to the middle of the turned screen.
    virtual void windowRecentreAvatar() { }
};

// The roles together, as the screen window is built with them.
struct ScreenWindowRoles {
    ScreenWindowDevice& device;
    ScreenWindowTurn& turn;
    ScreenWindowPanes& panes;
    ScreenWindowDocument& document;
    ScreenWindowKeyboard& keyboard;
    ScreenWindowTouches& touches;
    ScreenWindowSketch& sketch;
    ScreenWindowAvatar& avatar;

    template<typename Player>
    static ScreenWindowRoles playedBy(Player& player)
    {
        return { player, player, player, player, player, player, player, player };
    }
};

// Every role at once, for one object that plays them all (the screen, or a test's fake).
class ScreenWindowAllRoles : public ScreenWindowDevice,
                             public ScreenWindowTurn,
                             public ScreenWindowPanes,
                             public ScreenWindowDocument,
                             public ScreenWindowKeyboard,
                             public ScreenWindowTouches,
                             public ScreenWindowSketch,
                             public ScreenWindowAvatar {
public:
    ScreenWindowRoles roles() { return ScreenWindowRoles::playedBy(*this); }
};
