/*
 * Builds the paths of a record's item folder and its files, relative to the documents folder, and
 * installs that folder's root from the bundle template. Every path builder goes through
 * itemFolderPath, so its UUID-form check is the one gate: an identifier that fails it gives no
 * path from any of them. Installation either tightens an existing root or copies the template
 * under a fixed temporary name, restricts it to the owner and then renames it into place.
 */
#include "library/ItemFolders.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"

#include <cerrno>
#include <sys/stat.h>

namespace library {

std::optional<std::string> itemFolderPath(std::string_view identifier)
{
    // Rejecting here is enough for every other builder, since each one checks this result before
    // adding its file name.
    if (!platform::Folders::isUUIDForm(identifier))
        return std::nullopt;
    return std::string(kItemFoldersRoot) + "/" + std::string(identifier);
}

std::optional<std::string> thumbnailPath(std::string_view identifier)
{
    std::optional<std::string> folder = itemFolderPath(identifier);
    if (!folder)
        return std::nullopt;
    return *folder + "/" + kThumbnailName;
}

std::optional<std::string> offlineCopyPath(std::string_view identifier, OfflineCopy copy)
{
    std::optional<std::string> folder = itemFolderPath(identifier);
    if (!folder)
        return std::nullopt;
    return *folder + (copy == OfflineCopy::PDF ? "/doc.pdf" : "/readLaterHTML.html");
}

std::optional<std::string> readLaterImagePath(std::string_view identifier, int number, ImageFormat format)
{
    std::optional<std::string> folder = itemFolderPath(identifier);
    // A negative image number gives no path. Number 3 as PNG gives
    // ".lumorande_docs/<identifier>/readLaterIMG-3.png".
    if (!folder || number < 0)
        return std::nullopt;
    return *folder + "/readLaterIMG-" + std::to_string(number) + (format == ImageFormat::PNG ? ".png" : ".jpg");
}

std::optional<std::string> offlineHTMLURL(std::string_view identifier, OfflineCopy copy)
{
    std::optional<std::string> path = offlineCopyPath(identifier, copy);
    if (!path)
        return std::nullopt;
    return "/" + *path;
}

void installItemFolderTemplate()
{
    using platform::FileManager;
    std::string documents = platform::Folders::documents();
    std::string target = documents + "/" + kItemFoldersRoot;
    // The items' folders hold what a person read and wrote: theirs alone, also where an
    // earlier version made them open to others.
    if (struct stat info; ::lstat(target.c_str(), &info) == 0) {
        // lstat does not follow a link. Only a real directory whose group or other bits are set
        // gets tightened; mode 0755 gives 0755 & 077 = 055, which is nonzero, so it becomes 0700.
        // Any entry already at that name ends the install without copying.
        if (S_ISDIR(info.st_mode) && (info.st_mode & 077) != 0)
            ::chmod(target.c_str(), 0700);
        return;
    }
    std::string source = platform::Folders::resources() + "/" + kItemFoldersTemplate;
    // A fixed name, so a copy left by an interrupted start is cleared by the next one.
    std::string partial = target + ".partial";
    if (FileManager::fileExists(partial))
        (void)FileManager::removeItem(partial);
    platform::Result<void> copied = FileManager::copyItem(source, partial);
    // A failed chmod turns the result into an error carrying errno, so the copy is never moved
    // into place with the template's own permissions.
    if (copied && ::chmod(partial.c_str(), 0700) != 0)
        copied = platform::Error::fromErrno("chmod " + partial, errno);
    if (copied)
        copied = FileManager::moveItem(partial, target);
    // Whichever step failed, the partial copy is removed, so the next start finds neither a root
    // nor leftovers.
    if (!copied) {
        (void)FileManager::removeItem(partial);
        platform::log("Failed to copy db with error - " + copied.error().localizedDescription());
    }
}

}
