/*
 * Resolves each relative path through Folders::guardedPath under the documents folder and acts
 * only when that succeeds, logging any failure instead of returning it. createDirectory also
 * restores the hidden item-folder root and restricts its mode before making an item folder inside
 * it.
 */
#include "utilities/FileHelper.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"

#include <string>
#include <sys/stat.h>

using platform::FileManager;
using platform::Folders;

namespace {

constexpr std::string_view kItemFoldersRoot = ".lumorande_docs";

platform::Result<std::string> documentsPath(std::string_view relativePath)
{
    return Folders::guardedPath(Folders::documents(), relativePath);
}

// The first component of a relative path, "." components skipped.
std::string_view firstComponent(std::string_view relativePath)
{
    // Example: "./.lumorande_docs/a" and "/.lumorande_docs/a" both give ".lumorande_docs"; a lone
    // "." or "" with no slash is returned as it is.
    while (true) {
        std::size_t slash = relativePath.find('/');
        std::string_view component = relativePath.substr(0, slash);
        if ((component.empty() || component == ".") && slash != std::string_view::npos) {
            relativePath.remove_prefix(slash + 1);
            continue;
        }
        return component;
    }
}

}

bool FileHelper::fileExists(std::string_view relativePath) const
{
    // The guard is not consulted for the empty path, which names the documents folder itself.
    if (relativePath.empty())
        return FileManager::fileExists(Folders::documents());
    auto path = documentsPath(relativePath);
    return path.ok() && FileManager::fileExists(*path);
}

void FileHelper::deleteFile(std::string_view relativePath)
{
    auto path = documentsPath(relativePath);
    if (!path.ok()) {
        platform::log("Unable to delete file: " + path.error().localizedDescription());
        return;
    }
    auto removed = FileManager::removeItem(*path);
    if (!removed.ok())
        platform::log("Unable to delete file: " + removed.error().localizedDescription());
}

void FileHelper::createDirectory(std::string_view relativePath)
{
    auto path = documentsPath(relativePath);
    if (!path.ok()) {
        platform::log("Unable to create directory: " + path.error().localizedDescription());
        return;
    }
    // Item folders live under one hidden root; a documents folder that lost it (or never
    // had it) gets it back, instead of every new item failing to get its folder.
    if (firstComponent(relativePath) == kItemFoldersRoot) {
        auto root = documentsPath(kItemFoldersRoot);
        // When the path is the root itself, making it is left to the creation below rather than
        // done twice.
        if (root.ok() && *root != *path && !FileManager::fileExists(*root)) {
            auto made = FileManager::createDirectory(*root);
            if (!made.ok())
                platform::log("Unable to create directory: " + made.error().localizedDescription());
        }
        // The items' folders are the person's alone.
        if (root.ok())
            ::chmod(root->c_str(), 0700);
    }
    auto created = FileManager::createDirectory(*path);
    if (!created.ok())
        platform::log("Unable to create directory: " + created.error().localizedDescription());
}

void FileHelper::renameIconImgFile_newName(std::string_view oldRelativePath, std::string_view newRelativePath)
{
    auto from = documentsPath(oldRelativePath);
    auto to = documentsPath(newRelativePath);
    if (!from.ok() || !to.ok()) {
        // When both paths fail the guard, the old path's error is the one logged.
        platform::log("Unable to move file: " + (from.ok() ? to : from).error().localizedDescription());
        return;
    }
    auto moved = FileManager::moveItem(*from, *to);
    if (!moved.ok())
        platform::log("Unable to move file: " + moved.error().localizedDescription());
}
