#pragma once

// ScreenWindow: the main screen's reactions to the device rather than to a command. It
// knows which way the screen is turned and whether the on-screen keyboard is up; it lays
// the shell out when the screen turns, follows the keyboard, and reads the main view's
// touches: touch-down closes what the tap curtain covers, remembers where the finger went
// down and turns double taps into twoTaps; moves drag the panes by their bars or draw on
// the sketch, and a lift without a move leaves a dot. Main thread only.

#include "platform/graphics/Geometry.h"
#include "platform/ui/Device.h"
#include "platform/ui/Touch.h"

#include <array>
#include <functional>
#include <memory>

namespace platform {
class Event;
class TextView;
class View;
}

// What the window needs of the rest of the screen.
class ScreenWindowHost {
public:
    virtual ~ScreenWindowHost() = default;

    // The main view, and whether the device is the tablet.
    virtual std::shared_ptr<platform::View> windowMainView() = 0;
    virtual bool windowIsPad() const = 0;

    // The views a turn moves; the interface may leave any of them out.
    struct TurnedViews {
        std::shared_ptr<platform::View> browsersRoot;
        std::shared_ptr<platform::View> documentScreen;
        std::shared_ptr<platform::View> URLToolbar;
        std::shared_ptr<platform::View> searchToolbar;
        // Panes 1..3's sheets (index 0 is pane 1).
        std::array<std::shared_ptr<platform::View>, 3> paneSheets;
    };
    virtual TurnedViews windowTurnedViews() = 0;
    // Before a turn: the full-screen editor shrinks, the launcher goes and no field types.
    virtual void windowPrepareForTurn() = 0;
    // The phone turning to landscape closes the popover shown and the curtain.
    virtual void windowClosePopoverAndCurtain() = 0;
    virtual void windowTurnHaloMenu(bool landscape) = 0;
    // The shown avatar goes back to the middle of the turned screen.
    virtual void windowRecentreAvatar() = 0;
    virtual void windowResizeTextEditor() = 0;
    virtual void windowResizeWebViews() = 0;

    // The keyboard.
    virtual bool windowIsEditingMail() const = 0;
    virtual std::shared_ptr<platform::TextView> windowDocumentTextView() = 0;
    virtual bool windowIsEditorFullScreen() const = 0;
    virtual void windowSetTypingInField(bool typing) = 0;
    virtual void windowHideLauncherIfVisible() = 0;
    // The keyboard went down: a shown URL bar stops typing and goes.
    virtual void windowKeyboardHidden() = 0;

    // The touches.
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
    virtual TouchedViews windowTouchedViews() = 0;
    // A touch on the curtain closes the launcher or the URL bar above it; false when the
    // touch ends there (the launcher's field is typing).
    virtual bool windowCurtainTouched() = 0;
    // Whether the launcher, the mail composer or another part takes every touch now.
    virtual bool windowTouchesTakenElsewhere() const = 0;
    virtual void windowNoteTouchDown(platform::Point location) = 0;
    virtual void windowNoteDocumentToolbarTouched(bool touched) = 0;
    virtual void windowDispatchFirstTouch(platform::Point location) = 0;
    virtual void windowShowSelectedTab(int pane) = 0;
    virtual void windowTwoTapsSoon() = 0;
    virtual void windowDragPanes(platform::Point location) = 0;
    // Withdraws the pending pane resize and, for a drag, the pending halo of the panes' bar.
    virtual void windowCancelPendingResize(bool andHalo) = 0;
    // The sketch: whether it draws now, where a touch lies on it, and its strokes.
    virtual bool windowIsSketching() const = 0;
    virtual platform::Point windowSketchPoint(const platform::Touch& touch, platform::Point inMainView) = 0;
    virtual void windowSketchBegan(platform::Point location) = 0;
    virtual void windowSketchMoved(platform::Point location) = 0;
    virtual void windowSketchEnded() = 0;
    // The avatar: whether a point grabs it, a tap on it, carrying it and letting it go.
    virtual bool windowAvatarGrabbed(platform::Point location) = 0;
    virtual void windowAvatarTapped() = 0;
    virtual void windowDragAvatar(platform::Point location) = 0;
    virtual void windowReleaseAvatar() = 0;
};

class ScreenWindow {
public:
    explicit ScreenWindow(std::unique_ptr<ScreenWindowHost> host);

    // The views of the keyboard the window lays out; the interface may leave them out.
    struct Views {
        // The document's keyboard toolbar (the tablet's) and the phone's keyboard-close
        // button.
        std::shared_ptr<platform::View> scribelKeyboardToolBar;
        std::shared_ptr<platform::View> hideKeyboardButton;
    };
    const Views& views() const { return m_views; }
    Views& outletsForBinding() { return m_views; }

    // The orientation the screen starts in.
    void startIn(platform::InterfaceOrientation orientation);
    bool isOrientationLandscape() const { return m_landscape; }
    bool isOrientationLandscapeLeft() const { return m_landscapeLeft; }
    bool isOrientationUpDown() const { return m_upsideDown; }
    // Set once the screen was upside down; upright portrait does not clear it.
    bool isOrientationPortraitUpDown() const { return m_portraitUpsideDownSeen; }
    bool isSoftKeyboardActived() const { return m_softKeyboard; }

    bool shouldAutorotateTo(platform::InterfaceOrientation orientation);
    void didRotate();
    // The screen changed its width but not its orientation (a desktop window): what a turn
    // lays out is laid out again, and nothing a turn leaves or ends.
    void screenResized();

    void keyboardWillShow();
    void keyboardWillHide();
    // Runs `give`, which gives the document's text the typing, with the window laid out as
    // it is: no key bar comes up and nothing makes room for it.
    void giveTypingAsLaidOut(const std::function<void()>& give);

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event);
    void touchesMoved(const platform::TouchSet& touches);
    void touchesEnded(const platform::TouchSet& touches);

private:
    // The phone's panes and document take the screen's width.
    void fitPhoneViewsToScreenWidth(const ScreenWindowHost::TurnedViews& turned);
    void placeKeyboardBarUnder(const platform::TextView& textView, double y);
    bool isOnPaneBar(const platform::View* touched);

    std::unique_ptr<ScreenWindowHost> m_host;
    Views m_views;
    bool m_landscape { false };
    bool m_landscapeLeft { false };
    // Pane 3 lay at its resting place when the screen began to turn.
    bool m_pane3RestingBeforeTurn { false };
    bool m_upsideDown { false };
    bool m_portraitUpsideDownSeen { false };
    bool m_softKeyboard { false };
    bool m_keepLayout { false };
    // How far panes 1 and 2 lay above the bottom when the screen began to turn, where they
    // were strips stacked there; 0 for a pane that was not.
    std::array<double, 2> m_bottomStripsBeforeTurn {};
};
