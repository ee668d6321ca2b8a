#include "platform/foundation/Folders.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex foldersMutex;
std::string rootOverride;
bool rootRead = false;
std::string resourcesOverride;
std::string temporaryFolder;
// Every private temporary folder this process made; all go when it exits.
std::vector<std::string>* madeTemporaryFolders = nullptr;

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove(path);
}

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

std::string home()
{
    std::string h = environmentVariable("HOME");
    return h.empty() ? std::string("/tmp") : h;
}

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

std::string xdg(const char* variable, const char* fallback)
{
    std::string value = environmentVariable(variable);
    if (value.empty() || value[0] != '/')
        value = home() + "/" + fallback;
    return value + "/tellora";
}

std::string ensured(std::string path)
{
    makeTree(path);
    return path;
}

}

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

std::string Folders::temporary()
{
    std::string root = currentRoot();
    std::lock_guard lock(foldersMutex);
    if (temporaryFolder.empty()) {
        std::string base = root.empty() ? (environmentVariable("TMPDIR").empty() ? "/tmp" : environmentVariable("TMPDIR")) : root + "/tmp";
        makeTree(base);
        std::string pattern = base + "/tellora-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            temporaryFolder = pattern;
            if (!madeTemporaryFolders) {
                // Never destroyed, so the exit handler finds it whatever order the
                // process's own objects go in.
                madeTemporaryFolders = new std::vector<std::string>();
                std::atexit(removeMadeTemporaryFolders);
            }
            madeTemporaryFolders->push_back(pattern);
        } else
            temporaryFolder = ensured(base + "/tellora");
    }
    return temporaryFolder;
}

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
    char exe[PATH_MAX] = {};
    ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        std::string folder(exe, static_cast<std::size_t>(length));
        folder = folder.substr(0, folder.rfind('/'));
        return folder.substr(0, folder.rfind('/')) + "/share/tellora/resources";
    }
    return "resources";
}

void Folders::setResources(std::string path)
{
    std::lock_guard lock(foldersMutex);
    resourcesOverride = std::move(path);
}

Result<std::string> Folders::guardedPath(std::string_view base, std::string_view relative)
{
    if (relative.empty())
        return Error::withDescription("empty path name");
    if (relative.front() == '/')
        return Error::withDescription("absolute path where a name inside a folder was expected");
    if (relative.find('\0') != std::string_view::npos)
        return Error::withDescription("path name holds a NUL character");
    std::string joined(base);
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    bool addedAny = false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        std::string_view component = relative.substr(start, end - start);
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
