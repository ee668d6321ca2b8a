#include "platform/graphics/IconTheme.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/SVGImage.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace platform {

namespace {

// The theme's folders of scalable icons, by the kind of icon they hold.
constexpr const char* kContexts[]
    = { "actions", "status", "places", "devices", "mimetypes", "emblems", "apps", "categories", "ui", "emotes", "legacy" };

// The file names in a folder of the theme, read once per process: the interface asks for
// many icons at start, and a look-up by name then costs no file system calls.
const std::set<std::string>& filesIn(const std::string& directory)
{
    static std::mutex lock;
    static std::map<std::string, std::set<std::string>> listed;
    std::lock_guard guard(lock);
    auto [entry, added] = listed.try_emplace(directory);
    if (added) {
        if (auto names = FileManager::contentsOfDirectory(directory); names.ok())
            entry->second.insert(names.value().begin(), names.value().end());
    }
    return entry->second;
}

bool isPlainName(const std::string& name)
{
    // A name is one file name of the theme; anything that could walk out of it is none.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    return name != "." && name != "..";
}

}

std::vector<std::string> IconTheme::dataFolders()
{
    std::vector<std::string> folders;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
        folders.push_back(home);
    else if (const char* user = std::getenv("HOME"); user && *user)
        folders.push_back(std::string(user) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (const auto& folder : text::components(list, ":")) {
        if (!folder.empty())
            folders.push_back(folder);
    }
    return folders;
}

std::optional<std::string> IconTheme::pathForIcon(const std::string& name, const std::string& theme)
{
    if (!isPlainName(name) || !isPlainName(theme))
        return std::nullopt;
    for (const auto& folder : dataFolders()) {
        for (const char* context : kContexts) {
            std::string directory = folder;
            directory.append("/icons/").append(theme).append("/scalable/").append(context);
            const auto& files = filesIn(directory);
            for (const std::string& file : { name + "-symbolic.svg", name + ".svg" }) {
                if (files.count(file))
                    return directory.append("/").append(file);
            }
        }
    }
    return std::nullopt;
}

std::shared_ptr<Image> IconTheme::image(const std::string& name, Size size, const Color& tint, double scale)
{
    using Key = std::tuple<std::string, double, double, double, double, double, double, double>;
    static std::mutex lock;
    static std::map<Key, std::shared_ptr<Image>> drawn;
    Key key { name, size.width, size.height, scale, tint.red(), tint.green(), tint.blue(), tint.alpha() };
    std::lock_guard guard(lock);
    if (auto it = drawn.find(key); it != drawn.end())
        return it->second;
    std::shared_ptr<Image> picture;
    auto path = pathForIcon(name);
    if (path && size.width > 0 && size.height > 0 && scale > 0) {
        // Drawn when first shown: an interface holds many icons it may never show.
        const int width = std::max(1, static_cast<int>(std::lround(size.width * scale)));
        const int height = std::max(1, static_cast<int>(std::lround(size.height * scale)));
        picture = Image::deferred(
            width, height, PixelFormat {}, scale, [path = *path, size, scale, tint]() -> std::shared_ptr<const BitmapImage> {
                auto loaded = loadSVGImage(path, size, scale);
                return loaded.ok() ? tintedImage(*loaded.value(), tint)->bitmap() : nullptr;
            });
    }
    drawn[key] = picture;
    return picture;
}

}
