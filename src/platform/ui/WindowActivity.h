#pragma once

// The desktop window's activity as the application hears of it. The desktop backend posts
// this on the default notification centre (no sender) when the window stops being the
// active window or is hidden: the moment to keep what a person would not like to lose,
// since a desktop program may be logged out or killed without a clean exit.

namespace platform {

inline constexpr const char* kWindowDidResignActiveNotification = "TelloraWindowDidResignActiveNotification";

}
