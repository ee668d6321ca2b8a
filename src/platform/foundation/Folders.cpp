/*
 * Resolves the application's folders (documents, caches, configuration, temporary and resources)
 * from a root override, environment variables or XDG-style defaults, and creates the storage
 * folders on each call. The root override, the resources override, the cached temporary folder and
 * the list of made temporary folders are shared state behind one mutex. The root comes from
 * TELLORA_HOME on the first currentRoot call unless setRoot ran first, and setRoot drops the
 * cached temporary folder so the next temporary() makes a new one. Each made temporary folder
 * holds an owner file under flock for the process's life, and removeAbandonedTemporaryFolders
 * tests that lock to find folders other processes left behind.
 */
#include "platform/foundation/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// Guards the overrides, rootRead, the cached temporary folder and the list of made folders; the
// exit handler takes it too.
std::mutex foldersMutex;
std::string rootOverride;
// Set once the environment has been read or setRoot ran, so TELLORA_HOME is read at most once and
// never overrides a setRoot call, not even setRoot("") that returns to the XDG locations.
bool rootRead = false;
std::string resourcesOverride;
std::string temporaryFolder;
// Every private temporary folder this process made; all go when it exits.
std::vector<std::string>* madeTemporaryFolders = nullptr;

// nftw callback. With FTW_DEPTH a folder's contents are visited before the folder itself, so
// std::remove meets each folder already empty; a nonzero return from a failed remove stops the
// walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove(path);
}

// Exit handler: deletes each recorded folder depth-first without following links (FTW_PHYS), with
// at most 16 directory descriptors open at once, then empties the list so a second run does
// nothing.
void removeMadeTemporaryFolders()
{
    std::lock_guard lock(foldersMutex);
    if (!madeTemporaryFolders)
        return;
    for (const auto& folder : *madeTemporaryFolders)
        ::nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    madeTemporaryFolders->clear();
}

std::string environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// When HOME is unset or empty, /tmp is used, so the XDG fallbacks below still give an absolute
// path.
std::string home()
{
    std::string h = environmentVariable("HOME");
    return h.empty() ? std::string("/tmp") : h;
}

// Tries mkdir with mode 0700 on each prefix that ends before a '/' and then on the whole path,
// ignoring errors such as EEXIST; e.g. "/a/b" tries "/a" then "/a/b". Starting at 1 skips the
// empty prefix of an absolute path.
void makeTree(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0700);
    }
}

std::string currentRoot()
{
    std::lock_guard lock(foldersMutex);
    if (!rootRead) {
        rootRead = true;
        if (rootOverride.empty())
            rootOverride = environmentVariable("TELLORA_HOME");
    }
    return rootOverride;
}

// An unset, empty or relative variable is ignored in favour of HOME plus the fallback; e.g.
// XDG_CACHE_HOME=cache with HOME=/home/u gives /home/u/.cache/tellora.
std::string xdg(const char* variable, const char* fallback)
{
    std::string value = environmentVariable(variable);
    if (value.empty() || value[0] != '/')
        value = home() + "/" + fallback;
    return value + "/tellora";
}

// Returns the path even when a mkdir failed; a failure surfaces only when a caller uses the
// folder.
std::string ensured(std::string path)
{
    makeTree(path);
    return path;
}

// Where the private temporary folders are made, one per process.
std::string temporaryBase(const std::string& root)
{
    // Under a root every temporary folder goes in <root>/tmp; otherwise TMPDIR, or /tmp when
    // TMPDIR is unset or empty.
    if (!root.empty())
        return root + "/tmp";
    const std::string fromEnvironment = environmentVariable("TMPDIR");
    return fromEnvironment.empty() ? "/tmp" : fromEnvironment;
}

constexpr std::string_view kTemporaryPrefix = "tellora-";
// Held locked by the process whose folder it is, for as long as it runs.
constexpr const char* kOwnerFile = ".owner";
// A folder without an owner file younger than this may be one whose process is just
// making the file.
constexpr double kUnownedGraceSeconds = 600;

// The lock on the current temporary folder's owner file. Never closed while the folder is
// in use: the lock ends with the process, however it ends.
int ownerLock = -1;

// An earlier lock is closed first, which releases it, so after a second folder is made a sweep can
// treat the first folder as abandoned. O_NOFOLLOW refuses a link in place of the owner file; if
// the open or the lock fails, the folder has no held lock.
void holdOwnership(const std::string& folder)
{
    if (ownerLock >= 0)
        ::close(ownerLock);
    ownerLock = ::open((folder + "/" + kOwnerFile).c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (ownerLock >= 0)
        ::flock(ownerLock, LOCK_EX | LOCK_NB);
}

// Whether no running process holds the folder: its owner file is not locked, or it has
// none and is older than the grace time.
bool isAbandoned(const std::string& folder, const struct stat& info)
{
    // A read-only descriptor is enough for flock. If this exclusive non-blocking lock succeeds, no
    // process holds one, and close releases it again. With no owner file the folder counts only
    // when its modification time is over 600 seconds old, so one made 5 minutes ago stays; any
    // other open error counts as held.
    const int fd = ::open((folder + "/" + kOwnerFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT && std::difftime(std::time(nullptr), info.st_mtime) > kUnownedGraceSeconds;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}

// The folder made under the old root stays in the made list and is still removed at exit.
void Folders::setRoot(std::string root)
{
    std::lock_guard lock(foldersMutex);
    rootOverride = std::move(root);
    rootRead = true;
    temporaryFolder.clear();
}

std::string Folders::root()
{
    return currentRoot();
}

std::string Folders::documents()
{
    std::string root = currentRoot();
    return ensured(root.empty() ? xdg("XDG_DATA_HOME", ".local/share") + "/Documents" : root + "/Documents");
}

std::string Folders::caches()
{
    std::string root = currentRoot();
    return ensured(root.empty() ? xdg("XDG_CACHE_HOME", ".cache") : root + "/Caches");
}

std::string Folders::configuration()
{
    std::string root = currentRoot();
    return ensured(root.empty() ? xdg("XDG_CONFIG_HOME", ".config") : root + "/Config");
}

// Made once and cached until setRoot. The root is read before taking the lock because currentRoot
// takes the same mutex.
std::string Folders::temporary()
{
    std::string root = currentRoot();
    std::lock_guard lock(foldersMutex);
    if (temporaryFolder.empty()) {
        std::string base = temporaryBase(root);
        makeTree(base);
        std::string pattern = base + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
        // mkdtemp replaces the six X's in place, so pattern then holds the real path. If mkdtemp
        // fails, a shared <base>/tellora folder is used; it has no owner file and is not removed
        // at exit.
        if (::mkdtemp(pattern.data())) {
            holdOwnership(pattern);
            temporaryFolder = pattern;
            if (!madeTemporaryFolders) {
                // Never destroyed, so the exit handler finds it whatever order the
                // process's own objects go in.
                madeTemporaryFolders = new std::vector<std::string>();
                // Registered only once, together with the first made folder.
                std::atexit(removeMadeTemporaryFolders);
            }
            madeTemporaryFolders->push_back(pattern);
        } else
            temporaryFolder = ensured(base + "/tellora");
    }
    return temporaryFolder;
}

// Returns 0 when the base folder cannot be opened. The process's own folder is copied under the
// lock and then skipped by path.
int Folders::removeAbandonedTemporaryFolders()
{
    const std::string base = temporaryBase(currentRoot());
    std::string own;
    {
        std::lock_guard lock(foldersMutex);
        own = temporaryFolder;
    }
    DIR* folder = ::opendir(base.c_str());
    if (!folder)
        return 0;
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // Only names of the prefix plus exactly six characters, the shape mkdtemp gives the
        // pattern; this also passes over the shared "tellora" fallback folder.
        if (!name.starts_with(kTemporaryPrefix) || name.size() != kTemporaryPrefix.size() + 6)
            continue;
        std::string path = base;
        path.append("/").append(name);
        struct stat info;
        // Only this user's own folders, never through a link.
        if (path == own || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            continue;
        if (isAbandoned(path, info))
            abandoned.push_back(path);
    }
    ::closedir(folder);
    // Removal waits until closedir, so the folder being read is not changed during readdir.
    for (const auto& path : abandoned)
        ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return static_cast<int>(abandoned.size());
}

// Order: setResources, TELLORA_RESOURCES, the build-time resources folder if it exists, then a
// path relative to the executable, and last the relative "resources".
std::string Folders::resources()
{
    {
        std::lock_guard lock(foldersMutex);
        if (!resourcesOverride.empty())
            return resourcesOverride;
    }
    std::string fromEnvironment = environmentVariable("TELLORA_RESOURCES");
    if (!fromEnvironment.empty())
        return fromEnvironment;
#ifdef TELLORA_RESOURCES_DIR
    // A build tree's binaries use the source tree's bundle.
    struct stat info;
    if (::stat(TELLORA_RESOURCES_DIR, &info) == 0)
        return TELLORA_RESOURCES_DIR;
#endif
    // readlink does not NUL-terminate, so the returned length bounds the string.
    char exe[PATH_MAX] = {};
    ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        std::string folder(exe, static_cast<std::size_t>(length));
        folder = folder.substr(0, folder.rfind('/'));
        // Drops the file name and one folder above it; e.g. /usr/bin/app gives
        // /usr/share/tellora/resources.
        return folder.substr(0, folder.rfind('/')) + "/share/tellora/resources";
    }
    return "resources";
}

void Folders::setResources(std::string path)
{
    std::lock_guard lock(foldersMutex);
    resourcesOverride = std::move(path);
}

// Only whole ".." components are refused, so "a..b" is accepted as a name.
Result<std::string> Folders::guardedPath(std::string_view base, std::string_view relative)
{
    if (relative.empty())
        return Error::withDescription("empty path name");
    if (relative.front() == '/')
        return Error::withDescription("absolute path where a name inside a folder was expected");
    if (relative.find('\0') != std::string_view::npos)
        return Error::withDescription("path name holds a NUL character");
    std::string joined(base);
    // Trailing slashes of base are trimmed, but a lone "/" is kept.
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    bool addedAny = false;
    std::size_t start = 0;
    // Using <= lets a trailing '/' produce a final empty component, which is dropped; e.g. base
    // "/data/" with "x/./y/" gives "/data/x/y".
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        std::string_view component = relative.substr(start, end - start);
        // ".." is refused wherever it appears, even where it would stay inside, as in "a/../b".
        if (component == "..")
            return Error::withDescription("path leaves its folder");
        if (!component.empty() && component != ".") {
            joined += '/';
            joined += component;
            addedAny = true;
        }
        start = end + 1;
    }
    if (!addedAny)
        return Error::withDescription("path names no file inside its folder");
    return joined;
}

// Dashes at indices 8, 13, 18 and 23; every other character must be a hex digit of either case.
bool Folders::isUUIDForm(std::string_view identifier)
{
    if (identifier.size() != 36)
        return false;
    for (std::size_t i = 0; i < identifier.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? identifier[i] != '-' : !std::isxdigit(static_cast<unsigned char>(identifier[i])))
            return false;
    }
    return true;
}

}
