#pragma once

// The desktop's icon theme: icons looked up by their standard names ("go-previous",
// "media-playback-pause", ...) in the scalable folders of the theme under the data folders
// ($XDG_DATA_HOME, then $XDG_DATA_DIRS, or /usr/local/share and /usr/share), symbolic
// variants first, and drawn through SVGImage at the size asked for when first shown.
// Pictures are kept per name, size, scale and tint; the theme's folders are read once per
// process.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Image;

class IconTheme {
public:
    static constexpr const char* kDefaultTheme = "Adwaita";

    // The SVG file of an icon, or nothing when the theme has none by that name.
    static std::optional<std::string> pathForIcon(const std::string& name, const std::string& theme = kDefaultTheme);
    // The icon drawn at `size` points and `scale` pixels per point, in `tint` (symbolic
    // icons are one colour); null when there is no such icon or no size to draw it at.
    static std::shared_ptr<Image> image(const std::string& name, Size size, const Color& tint, double scale = 2);

    // The folders searched, in order.
    static std::vector<std::string> dataFolders();
};

}
