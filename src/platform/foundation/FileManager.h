#pragma once

// FileManager: the file operations the application performs on its folders, on
// std::filesystem and POSIX. Every fallible operation returns a Result whose error is in
// the POSIX domain with the errno as code and a description naming the operation and path.
//
// Moves and copies refuse an existing destination (EEXIST), as the original platform did;
// callers that replace a file remove it first. Writes are atomic: the bytes go to a
// temporary file in the destination's folder, are flushed, and the file is renamed over
// the destination, so a reader sees the old contents or the new, never a partial file.

#include "platform/foundation/Encoding.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FileAttributes {
    enum class Type { Regular, Directory, SymbolicLink, Other };

    Type type { Type::Other };
    std::uint64_t size { 0 };
    Date modificationDate;
    std::uint32_t permissions { 0 }; // the mode's permission bits, e.g. 0644

    bool isDirectory() const { return type == Type::Directory; }
};

enum class Intermediates { No, Create };
enum class Durability { Synced, Unsynced };

class FileManager {
public:
    // True when something exists at `path` (a dangling symbolic link counts as absent).
    static bool fileExists(std::string_view path);
    static bool isDirectory(std::string_view path);

    static Result<std::uint64_t> fileSize(std::string_view path);
    // Attributes of the item itself (a symbolic link is reported as a link).
    static Result<FileAttributes> attributes(std::string_view path);
    static Result<void> setModificationDate(std::string_view path, Date date);

    // Creates one folder, or with Intermediates::Create every missing folder on the way
    // (an existing folder is then no error). Without intermediates an existing item or a
    // missing parent is an error.
    static Result<void> createDirectory(std::string_view path, Intermediates intermediates = Intermediates::No);

    // Removes a file, a link, or a folder with everything inside it. Refuses an empty path
    // and the root folder (EINVAL); a missing item is ENOENT.
    static Result<void> removeItem(std::string_view path);

    // Moves a file or folder. Across file systems the item is copied and the original
    // removed; a failed copy leaves the source untouched and removes the partial copy.
    static Result<void> moveItem(std::string_view from, std::string_view to);
    // Copies a file, or a folder with its whole tree (links are copied as links).
    static Result<void> copyItem(std::string_view from, std::string_view to);

    // The names (not paths) of the items in a folder, sorted, without "." and "..".
    static Result<std::vector<std::string>> contentsOfDirectory(std::string_view path);

    // Atomic writes (temporary file in the same folder, fsync, rename). The folder must
    // exist. New files get mode 0666 less the umask; an existing file keeps its mode.
    static Result<void> writeData(std::string_view path, const Data& bytes);
    static Result<void> writeData(std::string_view path, std::string_view bytes);
    // The same without waiting for the disk: still whole or absent, but a crash may lose
    // it. For files nobody keeps, made again at each use.
    static Result<void> writeData(std::string_view path, std::string_view bytes, Durability durability);
    // Text is written as UTF-8 without a byte-order mark, or converted to `encoding`
    // (Unicode gives UTF-16 with a byte-order mark). Text the encoding cannot hold is an
    // error and nothing is written.
    static Result<void> writeText(std::string_view path, std::string_view utf8Text);
    static Result<void> writeText(std::string_view path, std::string_view utf8Text, StringEncoding encoding);

    static Result<Data> readData(std::string_view path);
    // Reads the file as bytes into a string, without checking or converting its encoding.
    static Result<std::string> readText(std::string_view path);
    // Reads the file as text in `encoding` and returns it as UTF-8.
    static Result<std::string> readText(std::string_view path, StringEncoding encoding);
};

}
