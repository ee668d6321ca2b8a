#pragma once

// Work the main screen needs while it is built, begun on a thread of its own as the program
// starts so that building the interface does not wait for it: the font system and the faces
// the interface measures text in, and the date formats of the launcher. What the thread
// prepares lands in shared caches; the main thread gets the same answers either way.
//
// When the program shows a window, the thread also reads and decodes the launch picture,
// which the window's first frame shows and which otherwise would be decoded while that
// frame is painted.

#include <memory>
#include <string_view>

namespace platform {
class Image;
}

namespace mainscreen {

enum class LaunchPicture { Skip, Prepare };

// Starts the preparing thread; later calls do nothing.
void prepareInBackground(LaunchPicture launchPicture = LaunchPicture::Skip);

// Waits until the preparing thread has ended, if one was started. Called before the program
// leaves main(): the caches the thread fills are static objects that exit destroys, and a
// thread still filling them then would write into freed memory.
void finishPreparation();

// The launch picture of this name, once, when the preparing thread was asked for it: waits
// until the thread has read it (its pixels may still be decoding; drawing them waits for
// that). Null otherwise, or when the picture could not be read.
std::shared_ptr<const platform::Image> takePreparedLaunchPicture(std::string_view name);
}
