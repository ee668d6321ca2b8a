#pragma once

// The desktop keyboard shortcuts of the main screen: the keys people expect of a browser
// and an editor, and the keys that let a person who uses no pointer reach the whole
// screen. Each does what its tool bar button or halo item does, so it behaves the same
// (while the back button is disabled Alt+Left does nothing). The help document lists
// them. What each key does comes from the window's owner, which knows the screen it shows
// (mainscreen/DesktopKeyActions.h).

#include "platform/ui/KeyCommand.h"

#include <functional>
#include <string>
#include <vector>

namespace mainscreen {

struct DesktopKeyActions {
    // The shared tool bar's buttons, acting on the current pane.
    std::function<void()> newAddress;
    std::function<void()> reload;
    std::function<void()> addBookmark;
    std::function<void()> back;
    std::function<void()> forward;
    std::function<void()> findOnPage;
    std::function<void()> toggleLauncher;
    // The document's commands.
    std::function<void()> newDocument;
    std::function<void()> saveDocument;
    std::function<void()> printDocument;
    // The screen as a whole: Escape closes the topmost of what lies over the screen (a
    // sheet, the halo, a popover, the launcher, the address or find bar, the full-screen
    // editor) while there is one; F6 and Shift+F6 take the keyboard to the next or
    // previous pane or the document; the halo of the pane or document with the keyboard.
    std::function<bool()> hasTransient;
    std::function<void()> closeTopmostTransient;
    std::function<void()> nextPlace;
    std::function<void()> previousPlace;
    std::function<void()> openHalo;
    // Reads the document or page with the keyboard aloud, or stops the reading.
    std::function<void()> toggleReadAloud;
    // Push-to-talk: a key held down records as the Talk button held does.
    std::function<void()> startTalking;
    std::function<void()> stopTalking;
};

// One key as a person presses it and reads it ("Ctrl+L"), and the controls that do the
// same, named by the interface's outlet or by the action they send.
struct DesktopKey {
    std::string key;
    unsigned modifiers { platform::KeyModifierNone };
    std::string shortcut;
    std::function<void()> DesktopKeyActions::*action { nullptr };
    std::function<bool()> DesktopKeyActions::*when { nullptr };
    std::vector<std::string> outlets;
    std::vector<std::string> actions;
    // For a key that is held: what its coming up does.
    std::function<void()> DesktopKeyActions::*release { nullptr };
};

const std::vector<DesktopKey>& desktopKeys();

std::vector<platform::KeyCommand> desktopKeyCommands(const DesktopKeyActions& actions);

// The keys of the control with this outlet, or that sends this action, as a person reads
// them ("Ctrl+R or F5"); empty for a control no key stands for. The screen-reader tree
// describes each control with it (platform::keyShortcutOf).
std::string desktopKeyShortcutForOutlet(const std::string& outlet);
std::string desktopKeyShortcutForAction(const std::string& action);

}
