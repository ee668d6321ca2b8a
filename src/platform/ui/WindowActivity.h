#pragma once

// The desktop window's activity as the application hears of it. The desktop backend posts
// these on the default notification centre (no sender).
//
// The window stops being the active window or is hidden: the moment to keep what a person
// would not like to lose, since a desktop program may be logged out or killed without a
// clean exit.
//
// The window is hidden or minimised, and later shown or restored: a person is away from
// the program as when a device's application goes to the background, which is how the
// usage session counts that time. The program itself runs on.

namespace platform {

inline constexpr const char* kWindowDidResignActiveNotification = "TelloraWindowDidResignActiveNotification";
inline constexpr const char* kWindowDidEnterBackgroundNotification = "TelloraWindowDidEnterBackgroundNotification";
inline constexpr const char* kWindowWillEnterForegroundNotification = "TelloraWindowWillEnterForegroundNotification";

}
