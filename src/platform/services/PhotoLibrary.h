#pragma once

// The photo library: the user's pictures folder. On the desktop that is the XDG pictures
// folder (XDG_PICTURES_DIR in the user-dirs file, or ~/Pictures); under a moved home
// (TELLORA_HOME, tests) it is <root>/Pictures; the setting "photos.folder" overrides both.
// Saving writes a new PNG there, whole or not at all, and reports on the run loop; the
// asynchronous save encodes and writes on a worker, so a large picture holds up nothing.

#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Image;

class PhotoLibrary {
public:
    static std::string folder();
    // Saves the picture upright as a new PNG file, encoded and written on a worker thread.
    // `completion`, when given, runs on the calling thread's run loop with the error, or
    // nothing on success.
    static void saveImage(std::shared_ptr<const Image> image, std::function<void(std::optional<Error>)> completion = {});
    // The same, synchronously: the new file's path.
    static Result<std::string> writeImage(const Image& image);
    // The pictures in the folder (PNG, JPEG, GIF by extension), newest first.
    static std::vector<std::string> imagePaths();
};

}
