/*
 * Works out the pictures folder and writes PNG files into it. The folder is chosen in this order:
 * the "photos.folder" setting, then Folders::root()/Pictures when a root is set, then
 * XDG_PICTURES_DIR from user-dirs.dirs, then $HOME/Pictures, with HOME falling back to /tmp.
 * writeImageInto encodes the image, creates the folder and writes a file named from a seconds
 * timestamp and a short UUID prefix. saveImage settles the folder on the calling thread, writes on
 * a detached thread and posts the completion back to the caller's run loop. imagePaths lists
 * pictures by extension, newest first.
 */
#include "platform/services/PhotoLibrary.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

// XDG_PICTURES_DIR from the user-dirs file: a quoted value where "$HOME" may begin it.
std::optional<std::string> xdgPicturesFolder(const std::string& home)
{
    // An empty XDG_CONFIG_HOME is treated as unset. A missing file just leaves the loop with
    // nothing read.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string config = configHome && *configHome ? configHome : home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        // rfind with position 0 is a prefix test, so indented or commented lines are skipped.
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // For example, "$HOME/Pics" with home /home/a becomes /home/a/Pics. A value that is still
        // relative is ignored and the search goes on to later lines.
        if (value.rfind("$HOME", 0) == 0)
            value.replace(0, 5, home);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return std::nullopt;
}

}

std::string PhotoLibrary::folder()
{
    if (auto configured = Settings::value("photos.folder"); configured && !configured->empty())
        return *configured;
    std::string root = Folders::root();
    if (!root.empty())
        return root + "/Pictures";
    const char* home = std::getenv("HOME");
    std::string homeFolder = home && *home ? home : "/tmp";
    return xdgPicturesFolder(homeFolder).value_or(homeFolder + "/Pictures");
}

namespace {

Result<std::string> writeImageInto(const Image& image, const std::string& target)
{
    Data png = TRY(image.pngData());
    TRY(FileManager::createDirectory(target, Intermediates::Create));
    // Saves within the same second still get different names through the eight UUID characters.
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::string path = target + "/IMG_" + std::to_string(stamp) + "_" + makeUUIDString().substr(0, 8) + ".png";
    TRY(FileManager::writeData(path, png));
    return path;
}

}

Result<std::string> PhotoLibrary::writeImage(const Image& image)
{
    return writeImageInto(image, folder());
}

void PhotoLibrary::saveImage(std::shared_ptr<const Image> image, std::function<void(std::optional<Error>)> completion)
{
    // The caller's loop is captured now because the completion must be posted back to it from the
    // worker.
    std::shared_ptr<RunLoop> caller = RunLoop::current();
    // The folder is settled on the calling thread, which owns the settings.
    Thread::detach("pictureSave", [image = std::move(image), target = folder(), completion = std::move(completion), caller] {
        // A null image gives an error without touching the disk, and the completion still hears
        // about it.
        auto written = image ? writeImageInto(*image, target) : Result<std::string>(Error::withDescription("There is no picture to save"));
        if (!completion)
            return;
        std::optional<Error> error;
        if (!written.ok())
            error = written.error();
        caller->post([completion, error = std::move(error)] { completion(error); });
    });
}

std::vector<std::string> PhotoLibrary::imagePaths()
{
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
    std::error_code ec;
    // An error opening or advancing the folder ends the loop quietly, so a missing folder gives an
    // empty list.
    for (auto it = std::filesystem::directory_iterator(folder(), ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (extension != ".png" && extension != ".jpg" && extension != ".jpeg" && extension != ".gif")
            continue;
        // When the time cannot be read, last_write_time with an error code returns
        // file_time_type::min(), so that file sorts last.
        found.emplace_back(it->last_write_time(ec), it->path().string());
    }
    // Newer times come first, and equal times fall back to ascending path so the order is
    // repeatable.
    std::sort(found.begin(), found.end(),
        [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& entry : found)
        paths.push_back(std::move(entry.second));
    return paths;
}

}
