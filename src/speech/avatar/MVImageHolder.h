#pragma once

// MVImageHolder: one image layer of the avatar model, with the view that shows it.

#include <memory>
#include <string>

namespace platform {
class ImageView;
}

struct MVImageHolder {
    int layer { 0 }; // 2 is the face
    std::string name; // chooses the image blob of the model file
    std::string Id; // how frames refer to this image
    int X { 0 }; // top-left corner in face pixels
    int Y { 0 };
    bool fixed { false };
    std::shared_ptr<platform::ImageView> imageView;

    // Whether the holder's view shows a picture (frames skip images that failed to load).
    bool hasImage() const;
};
