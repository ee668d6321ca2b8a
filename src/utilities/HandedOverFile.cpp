#include "utilities/HandedOverFile.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace platform;

namespace {

// Only touched on the run loops' threads that start and end readings (the main one).
thread_local int g_readingsUnderway = 0;

Error refusal(HandedOverFile::Refusal code, std::string description)
{
    return Error(HandedOverFile::kErrorDomain, code, Dictionary { { kLocalizedDescriptionKey, Value(std::move(description)) } });
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<std::string> realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

// The file the name stands for: the name itself, or the end of its links when that lies
// in the same folder.
Result<std::string> fileToOpen(const std::string& path)
{
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0)
        return Error::fromErrno("lstat " + path, errno);
    if (!S_ISLNK(link.st_mode))
        return path;
    auto target = realPath(path);
    if (!target)
        return Error::fromErrno("realpath " + path, errno);
    auto folder = realPath(folderOf(path));
    const std::string inside = folder ? (*folder == "/" ? *folder : *folder + "/") : std::string();
    if (!folder || target->rfind(inside, 0) != 0)
        return refusal(HandedOverFile::LeadsOutOfItsFolder,
            nameOf(path) + " leads to " + *target + ", outside the folder it was handed over in, and was not opened.");
    return *target;
}

}

Result<Data> HandedOverFile::readNow(const std::string& path, std::size_t maxBytes)
{
    const std::string file = TRY(fileToOpen(path));
    // Opened without waiting (a pipe's open would wait for a writer) and without following
    // a link put in its place meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno("open " + path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return Error::fromErrno("fstat " + path, errno);
    if (!S_ISREG(info.st_mode))
        return refusal(NotARegularFile, nameOf(path) + " is not a regular file and was not opened.");
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return refusal(TooLarge, "The file is too large to open as a document.");
    Data bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Error::fromErrno("read " + path, errno);
        if (got == 0)
            return bytes;
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes)
            return refusal(TooLarge, "The file is too large to open as a document.");
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

void HandedOverFile::read(const std::string& path, std::size_t maxBytes, double timeLimit, std::weak_ptr<const void> guard, Completion done)
{
    struct Reading {
        bool ended { false };
        RunLoop::SourceId timer { 0 };
        std::weak_ptr<const void> guard;
        Completion done;
    };
    auto reading = std::make_shared<Reading>();
    reading->guard = std::move(guard);
    reading->done = std::move(done);
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    ++g_readingsUnderway;
    // Runs on the caller's loop; the first of the read and the time limit ends the reading.
    auto end = [reading, loop](Result<Data> result) {
        if (std::exchange(reading->ended, true))
            return;
        --g_readingsUnderway;
        if (reading->timer)
            loop->removeTimer(reading->timer);
        auto finished = std::move(reading->done);
        if (!reading->guard.expired())
            finished(std::move(result));
    };
    reading->timer = loop->addTimer(timeLimit, RunLoop::Repeats::No,
        [end, path] { end(refusal(TookTooLong, nameOf(path) + " could not be read in time and was not opened.")); });
    Thread::detach("handedOverFile", [path, maxBytes, loop, end] {
        auto result = readNow(path, maxBytes);
        loop->post([end, result = std::move(result)]() mutable { end(std::move(result)); });
    });
}

int HandedOverFile::readingsUnderway()
{
    return g_readingsUnderway;
}
