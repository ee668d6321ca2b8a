#pragma once

// The launcher's record pictures, decoded once on the picture workers and kept for the next
// time an icon shows the same record (a search shows the same few records key after key):
// a picture is decoded again only when its file has been written since.

#include "platform/graphics/Image.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LauncherThumbnails {
public:
    using Shown = std::function<void(std::shared_ptr<platform::Image>)>;

    // At most this many pictures are kept, the least recently shown leaving first.
    static constexpr std::size_t kKept = 48;

    LauncherThumbnails();

    // The picture of the file at `path` when it is kept and its file unchanged; null
    // otherwise.
    std::shared_ptr<platform::Image> kept(const std::string& path);
    // Decodes the file on a worker and keeps the picture; `shown` gets it (null when the file
    // is unreadable) on this run loop while `guard` lives. A file already being decoded is
    // not decoded twice.
    void decode(const std::string& path, std::weak_ptr<const void> guard, Shown shown);

private:
    struct Stamp {
        double modified { 0 };
        std::uint64_t size { 0 };
        bool operator==(const Stamp&) const = default;
    };
    struct Kept {
        std::shared_ptr<platform::Image> picture;
        Stamp stamp;
        std::list<std::string>::iterator use;
    };
    struct Waiting {
        std::weak_ptr<const void> guard;
        Shown shown;
    };

    static std::optional<Stamp> stampOf(const std::string& path);
    void keep(const std::string& path, std::shared_ptr<platform::Image> picture, Stamp stamp);

    std::map<std::string, Kept> m_kept;
    // Paths, most recently shown first.
    std::list<std::string> m_uses;
    std::map<std::string, std::vector<Waiting>> m_waiting;
    std::shared_ptr<char> m_lifetime;
};
