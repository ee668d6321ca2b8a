/*
 * Performs file-system operations and reports each failure as a POSIX-domain Error that names the
 * operation and the quoted path. Paths are checked for emptiness and embedded NULs before any
 * system call. Every write goes through writeAtomically: the bytes go to a uniquely named
 * temporary in the same folder, which is renamed over the target, so readers see either the old or
 * the new contents. Copies and cross-filesystem moves share copyTree, which removes a partial
 * destination on failure.
 */
#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <random>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string quoted(std::string_view path)
{
    return "'" + std::string(path) + "'";
}

Error posixError(const std::string& what, std::string_view path, int errnum)
{
    return Error::fromErrno(what + " " + quoted(path), errnum);
}

// A code whose value is 0 would claim success, so it is reported as EIO instead.
Error posixError(const std::string& what, std::string_view path, const std::error_code& code)
{
    // std::filesystem reports POSIX failures in the generic or system category, whose
    // values are errno values on this platform.
    return posixError(what, path, code.value() ? code.value() : EIO);
}

bool hasNul(std::string_view path)
{
    return path.find('\0') != std::string_view::npos;
}

// Rejects what no system call could take: an empty path or one with an embedded NUL.
Result<void> checkPath(const char* what, std::string_view path)
{
    if (path.empty() || hasNul(path))
        return posixError(what, path, EINVAL);
    return Ok {};
}

// The folder part for the temporary file: "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string folderOf(std::string_view path)
{
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

// The part after the last slash; "a/" gives an empty name, which writeAtomically refuses.
std::string nameOf(std::string_view path)
{
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Compares resolved paths component by component, so "/a/b" is inside "/a" but "/ab" is not, and a
// path counts as inside itself. Resolution errors are ignored, and whatever path weakly_canonical
// returns is compared as is.
bool isInside(const fs::path& inner, const fs::path& outer)
{
    std::error_code ignored;
    fs::path a = fs::weakly_canonical(inner, ignored);
    fs::path b = fs::weakly_canonical(outer, ignored);
    return std::mismatch(b.begin(), b.end(), a.begin(), a.end()).first == b.end();
}

// write may accept fewer bytes than asked, so the loop continues from where it stopped and retries
// calls interrupted by a signal.
Result<void> writeAll(int fd, const std::uint8_t* bytes, std::size_t length, std::string_view path)
{
    while (length > 0) {
        ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return posixError("write", path, errno);
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return Ok {};
}

Result<void> writeAtomically(
    std::string_view path, const std::uint8_t* bytes, std::size_t length, Durability durability = Durability::Synced)
{
    TRY(checkPath("write", path));
    std::string folder = folderOf(path);
    std::string name = nameOf(path);
    if (name.empty() || name == "." || name == "..")
        return posixError("write", path, EISDIR);

    // Existing files keep their permissions; new ones get 0666 less the umask, which
    // open() applies for us.
    struct stat existing;
    bool replacing = ::stat(std::string(path).c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode))
        return posixError("write", path, EISDIR);

    // The temporary sits in the target's folder so that rename stays within one file system.
    // O_EXCL makes a name collision fail instead of reusing another file; after 64 collisions the
    // write gives up with EEXIST.
    std::random_device entropy;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", entropy(), entropy());
        temporary = folder;
        temporary.append("/.").append(name).append(".").append(suffix).append(".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return posixError("write", path, errno);
    }
    if (fd < 0)
        return posixError("write", path, EEXIST);

    // Every failure after the temporary is created closes and deletes it, so nothing stray is left
    // in the folder.
    auto fail = [&](Error error) -> Result<void> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return error;
    };
    if (auto written = writeAll(fd, bytes, length, path); !written)
        return fail(written.releaseError());
    // A replaced file's permission bits are copied to the temporary before the rename, since the
    // rename puts the temporary's mode in place.
    if (replacing && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return fail(posixError("write", path, errno));
    // Syncing before close and rename ensures that a crash cannot leave the new name pointing at
    // data never written to disk.
    if (durability == Durability::Synced && ::fsync(fd) != 0)
        return fail(posixError("write", path, errno));
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return posixError("write", path, saved);
    }
    if (::rename(temporary.c_str(), std::string(path).c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return posixError("write", path, saved);
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return Ok {};
}

// Symbolic links are copied as links, including those inside folders; anything other than a link,
// folder or regular file is refused with operation_not_supported.
Result<void> copyTree(const fs::path& from, const fs::path& to, std::string_view fromText)
{
    std::error_code code;
    auto status = fs::symlink_status(from, code);
    if (code)
        return posixError("copy", fromText, code);
    if (fs::is_symlink(status))
        fs::copy_symlink(from, to, code);
    else if (fs::is_directory(status))
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, code);
    else if (fs::is_regular_file(status))
        fs::copy_file(from, to, code);
    else
        code = std::make_error_code(std::errc::operation_not_supported);
    // Both callers refuse an existing destination before calling, so the removal only touches what
    // this copy created.
    if (code) {
        // Leave nothing half-copied behind.
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return posixError("copy", fromText, code);
    }
    return Ok {};
}

}

// stat follows symbolic links, so a link whose target is missing reports false.
bool FileManager::fileExists(std::string_view path)
{
    if (path.empty() || hasNul(path))
        return false;
    struct stat info;
    return ::stat(std::string(path).c_str(), &info) == 0;
}

bool FileManager::isDirectory(std::string_view path)
{
    if (path.empty() || hasNul(path))
        return false;
    struct stat info;
    return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Result<std::uint64_t> FileManager::fileSize(std::string_view path)
{
    TRY(checkPath("size of", path));
    struct stat info;
    if (::stat(std::string(path).c_str(), &info) != 0)
        return posixError("size of", path, errno);
    return static_cast<std::uint64_t>(info.st_size);
}

// lstat describes a symbolic link itself rather than its target; other file types leave type as
// FileAttributes initialises it. The date combines whole seconds and nanoseconds, and permissions
// keep only the low twelve mode bits.
Result<FileAttributes> FileManager::attributes(std::string_view path)
{
    TRY(checkPath("attributes of", path));
    struct stat info;
    if (::lstat(std::string(path).c_str(), &info) != 0)
        return posixError("attributes of", path, errno);
    FileAttributes attributes;
    if (S_ISREG(info.st_mode))
        attributes.type = FileAttributes::Type::Regular;
    else if (S_ISDIR(info.st_mode))
        attributes.type = FileAttributes::Type::Directory;
    else if (S_ISLNK(info.st_mode))
        attributes.type = FileAttributes::Type::SymbolicLink;
    attributes.size = static_cast<std::uint64_t>(info.st_size);
    attributes.modificationDate.secondsSince1970 = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    attributes.permissions = info.st_mode & 07777;
    return attributes;
}

Result<void> FileManager::setModificationDate(std::string_view path, Date date)
{
    TRY(checkPath("set the date of", path));
    // floor keeps the fraction non-negative, as utimensat requires: 1.25 gives 1 s and 250000000
    // ns, and -1.25 gives -2 s and 750000000 ns.
    double whole = std::floor(date.secondsSince1970);
    struct timespec times[2];
    // UTIME_OMIT leaves the access time unchanged, so only the modification time is set.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(whole);
    times[1].tv_nsec = static_cast<long>((date.secondsSince1970 - whole) * 1e9);
    if (::utimensat(AT_FDCWD, std::string(path).c_str(), times, 0) != 0)
        return posixError("set the date of", path, errno);
    return Ok {};
}

Result<void> FileManager::createDirectory(std::string_view path, Intermediates intermediates)
{
    TRY(checkPath("create folder", path));
    std::error_code code;
    // With intermediates, a folder that already exists is a success; without them, mkdir fails
    // with EEXIST. Either way new folders get 0777 less the umask.
    if (intermediates == Intermediates::Create) {
        fs::create_directories(fs::path(path), code);
        if (code)
            return posixError("create folder", path, code);
        // create_directories succeeds quietly when a file is in the way at the end.
        if (!isDirectory(path))
            return posixError("create folder", path, EEXIST);
        return Ok {};
    }
    if (::mkdir(std::string(path).c_str(), 0777) != 0)
        return posixError("create folder", path, errno);
    return Ok {};
}

Result<void> FileManager::removeItem(std::string_view path)
{
    TRY(checkPath("remove", path));
    // The file-system root, in any spelling that normalizes to "/", is refused.
    fs::path normal = fs::path(path).lexically_normal();
    if (normal.relative_path().empty() && normal.has_root_directory())
        return posixError("remove", path, EINVAL);
    // remove_all succeeds quietly on a missing path, so lstat is done first to report a missing
    // item as an error.
    struct stat info;
    if (::lstat(std::string(path).c_str(), &info) != 0)
        return posixError("remove", path, errno);
    std::error_code code;
    fs::remove_all(fs::path(path), code);
    if (code)
        return posixError("remove", path, code);
    return Ok {};
}

Result<void> FileManager::moveItem(std::string_view from, std::string_view to)
{
    TRY(checkPath("move", from));
    TRY(checkPath("move", to));
    std::string source(from);
    std::string destination(to);
    struct stat info;
    if (::lstat(source.c_str(), &info) != 0)
        return posixError("move", from, errno);
    // An existing destination is never overwritten.
    if (::lstat(destination.c_str(), &info) == 0)
        return posixError("move to", to, EEXIST);
    if (::rename(source.c_str(), destination.c_str()) == 0)
        return Ok {};
    // Only a move across file systems falls back to copying. If removing the source then fails,
    // the copy stays at the destination and the source remains as well.
    if (errno != EXDEV)
        return posixError("move", from, errno);
    TRY(copyTree(source, destination, from));
    std::error_code code;
    fs::remove_all(source, code);
    if (code)
        return posixError("remove the moved", from, code);
    return Ok {};
}

Result<void> FileManager::copyItem(std::string_view from, std::string_view to)
{
    TRY(checkPath("copy", from));
    TRY(checkPath("copy", to));
    struct stat info;
    if (::lstat(std::string(from).c_str(), &info) != 0)
        return posixError("copy", from, errno);
    if (::lstat(std::string(to).c_str(), &info) == 0)
        return posixError("copy to", to, EEXIST);
    // A folder copied into itself would grow while it is being walked.
    if (isDirectory(from) && isInside(fs::path(to), fs::path(from)))
        return posixError("copy into itself", from, EINVAL);
    return copyTree(fs::path(from), fs::path(to), from);
}

// The result holds bare names without "." and "..", sorted by byte value; an error part way
// through the listing discards the names gathered so far.
Result<std::vector<std::string>> FileManager::contentsOfDirectory(std::string_view path)
{
    TRY(checkPath("list", path));
    std::error_code code;
    fs::directory_iterator it(fs::path(path), code);
    if (code)
        return posixError("list", path, code);
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(code)) {
        if (code)
            return posixError("list", path, code);
        names.push_back(it->path().filename().string());
    }
    if (code)
        return posixError("list", path, code);
    std::sort(names.begin(), names.end());
    return names;
}

// The first two overloads always sync; the third lets the caller choose the durability.
Result<void> FileManager::writeData(std::string_view path, const Data& bytes)
{
    return writeAtomically(path, bytes.data(), bytes.size());
}

Result<void> FileManager::writeData(std::string_view path, std::string_view bytes)
{
    return writeAtomically(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

Result<void> FileManager::writeData(std::string_view path, std::string_view bytes, Durability durability)
{
    return writeAtomically(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), durability);
}

Result<void> FileManager::writeText(std::string_view path, std::string_view utf8Text)
{
    return writeData(path, utf8Text);
}

// Encodes strictly, so text that the encoding cannot hold fails before any file is touched.
Result<void> FileManager::writeText(std::string_view path, std::string_view utf8Text, StringEncoding encoding)
{
    Data bytes = TRY(encoding::encode(utf8Text, encoding));
    return writeData(path, bytes);
}

Result<Data> FileManager::readData(std::string_view path)
{
    TRY(checkPath("read", path));
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return posixError("read", path, errno);
    Data bytes;
    struct stat info;
    // The size is only a reservation hint; reading continues until end of file, so files that
    // report a size of zero are still read in full.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            int saved = errno;
            ::close(fd);
            return posixError("read", path, saved);
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}

// The bytes are returned as they are, without checking that they are UTF-8.
Result<std::string> FileManager::readText(std::string_view path)
{
    Data bytes = TRY(readData(path));
    return std::string(bytes.begin(), bytes.end());
}

}

namespace platform {

// Decoding is strict: bytes invalid in the given encoding give an error rather than altered text.
Result<std::string> FileManager::readText(std::string_view path, StringEncoding encoding)
{
    Data bytes = TRY(readData(path));
    return encoding::decode(std::span<const std::uint8_t>(bytes.data(), bytes.size()), encoding);
}

}
