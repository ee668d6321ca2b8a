#pragma once

// ScreenWindow: the main screen's reactions to the device rather than to a command. It
// knows which way the screen is turned and whether the on-screen keyboard is up; it lays
// the shell out when the screen turns, follows the keyboard, and reads the main view's
// touches: touch-down closes what the tap curtain covers, remembers where the finger went
// down and turns double taps into twoTaps; moves drag the panes by their bars or draw on
// the sketch, and a lift without a move leaves a dot. What it asks of the rest of the
// screen goes through the roles of ScreenWindowRoles.h. Main thread only.

#include "mainscreen/ScreenWindowRoles.h"

#include "platform/foundation/ObserverList.h"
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

class ScreenWindow {
public:
    // The roles outlive the window; `rolePlayer`, when given, is kept alive with it.
    explicit ScreenWindow(ScreenWindowRoles roles, std::shared_ptr<void> rolePlayer = nullptr);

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

    // From now on the window hears the keyboard's will-show and will-hide itself, until it
    // goes.
    void observeKeyboard();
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
    void fitPhoneViewsToScreenWidth(const ScreenWindowTurn::TurnedViews& turned);
    void placeKeyboardBarUnder(const platform::TextView& textView, double y);
    bool isOnPaneBar(const platform::View* touched);

    std::shared_ptr<void> m_rolePlayer;
    ScreenWindowRoles m_roles;
    Views m_views;
    bool m_landscape { false };
    bool m_landscapeLeft { false };
    // Pane 3 lay at its resting place when the screen began to turn.
    bool m_pane3RestingBeforeTurn { false };
    bool m_upsideDown { false };
    bool m_portraitUpsideDownSeen { false };
    bool m_softKeyboard { false };
    bool m_keepLayout { false };
    // A finger on a pane's bar has moved the panes since it went down.
    bool m_panesDragged { false };
    // How far panes 1 and 2 lay above the bottom when the screen began to turn, where they
    // were strips stacked there; 0 for a pane that was not.
    std::array<double, 2> m_bottomStripsBeforeTurn {};
    // Last, so the observations end before anything they touch goes.
    std::array<platform::ObserverToken, 2> m_keyboardObservers;
};
