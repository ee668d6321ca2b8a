#pragma once

// The on-screen keyboard's will-show and will-hide notifications. Text inputs post them as
// they become or stop being the first responder; the user info carries the keyboard's
// frame at the end of its animation, in the window's coordinates for the current
// interface orientation, and the animation's duration. Both are posted on the default
// notification centre (no sender) and to the typed observers here.

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
// User-info keys. The frame is an array of four reals: x, y, width, height.
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

struct KeyboardNotification {
    std::string name;
    Rect beginFrame;
    Rect endFrame;
    double animationDuration { 0.25 };
    Dictionary userInfo;
};

class KeyboardNotifications {
public:
    using Observer = std::function<void(const KeyboardNotification&)>;
    using Token = std::uint64_t;

    // Observers hear both notifications, in the order they were added.
    static Token addObserver(Observer observer);
    static void removeObserver(Token token);

    // Whether typing brings a keyboard up on the screen, taking room there (a handheld
    // device's does); a desktop window is typed into from a real keyboard and says so.
    static bool takesScreenRoom();
    static void setTakesScreenRoom(bool takes);

    // The keyboard's frame when shown, for the current screen and orientation.
    static Rect shownFrame();
    static bool isVisible();

    static void postWillShow();
    static void postWillHide();

    // Reads a frame stored in a user-info dictionary.
    static Rect frameFromValue(const Value& value);
};

}
