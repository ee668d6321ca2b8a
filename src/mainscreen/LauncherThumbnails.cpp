/*
 * Keeps recently decoded launcher pictures by path, each stamped with its file's modification time
 * and size, in a map paired with a most-recent-first list of paths. `kept` returns a hit only
 * while the stamp still matches, and moves it to the list's front. `decode` queues callers per
 * path and starts one worker load, which stores the picture and calls every caller whose guard
 * still lives.
 */
#include "mainscreen/LauncherThumbnails.h"

#include "platform/foundation/FileManager.h"

using namespace platform;

LauncherThumbnails::LauncherThumbnails() : m_lifetime(std::make_shared<char>())
{
}

std::optional<LauncherThumbnails::Stamp> LauncherThumbnails::stampOf(const std::string& path)
{
    auto attributes = FileManager::attributes(path);
    if (!attributes.ok())
        return std::nullopt;
    return Stamp { attributes->modificationDate.secondsSince1970, attributes->size };
}

std::shared_ptr<Image> LauncherThumbnails::kept(const std::string& path)
{
    auto found = m_kept.find(path);
    if (found == m_kept.end())
        return nullptr;
    // A file that is gone or unreadable gives no stamp, which never equals the kept one, so its
    // entry is dropped.
    if (stampOf(path) != found->second.stamp) {
        m_uses.erase(found->second.use);
        m_kept.erase(found);
        return nullptr;
    }
    m_uses.splice(m_uses.begin(), m_uses, found->second.use);
    return found->second.picture;
}

void LauncherThumbnails::decode(const std::string& path, std::weak_ptr<const void> guard, Shown shown)
{
    auto& waiting = m_waiting[path];
    waiting.push_back({ std::move(guard), std::move(shown) });
    // A second caller for a path already loading only queues its callback.
    if (waiting.size() > 1)
        return;
    // The stamp is taken before the read: a file written meanwhile is read again next time.
    const std::optional<Stamp> stamp = stampOf(path);
    std::weak_ptr<char> alive = m_lifetime;
    Image::loadElsewhere(path, PictureUse::Icon, m_lifetime, [this, alive, path, stamp](std::shared_ptr<Image> picture) {
        if (!alive.lock())
            return;
        // The entry is taken out before callbacks run, so a callback calling `decode` again starts
        // a fresh load.
        auto waiting = m_waiting.extract(path);
        if (picture && stamp)
            keep(path, picture, *stamp);
        if (waiting.empty())
            return;
        for (Waiting& one : waiting.mapped()) {
            if (one.guard.lock())
                one.shown(picture);
        }
    });
}

void LauncherThumbnails::keep(const std::string& path, std::shared_ptr<Image> picture, Stamp stamp)
{
    if (auto found = m_kept.find(path); found != m_kept.end()) {
        m_uses.erase(found->second.use);
        m_kept.erase(found);
    }
    m_uses.push_front(path);
    m_kept[path] = Kept { std::move(picture), stamp, m_uses.begin() };
    // `keep` drops an earlier entry for the path first, so each path appears once in `m_uses` and
    // the back is always the least recently shown.
    while (m_kept.size() > kKept) {
        m_kept.erase(m_uses.back());
        m_uses.pop_back();
    }
}
