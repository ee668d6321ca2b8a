#include "utilities/HandedOverFile.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

struct Descriptor {
    int fd { -1 };
    Descriptor() = default;
    explicit Descriptor(int value) : fd(value) { }
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) { }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

Error throughALink(const std::string& path, const std::string& part)
{
    return refusal(HandedOverFile::ReachedThroughALink, nameOf(path) + " is reached through the link " + part + " and was not opened.");
}

// Opens the file at `path` one part at a time, none of them followed if it is a link:
// the file read is the one the path names, not one a link put in its place or leads to
// (a key beside it, a folder elsewhere).
Result<Descriptor> openWithoutLinks(const std::string& path)
{
    if (path.empty())
        return Error::fromErrno("open " + path, ENOENT);
    // A relative path (from the command line) starts where the program was started.
    const bool relative = path.front() != '/';
    Descriptor folder;
    if (!relative) {
        folder = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.fd < 0)
            return Error::fromErrno("open /", errno);
    }
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start && path.compare(start, end - start, ".") != 0)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty())
        return refusal(HandedOverFile::NotARegularFile, nameOf(path) + " is not a regular file and was not opened.");
    std::string walked = relative ? std::string() : std::string("/");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int at = relative && i == 0 ? AT_FDCWD : folder.fd;
        const bool last = i + 1 == parts.size();
        walked += (walked.empty() || walked.back() == '/' ? "" : "/") + parts[i];
        // The file itself is opened without waiting (a pipe's open would wait for a writer).
        const int flags = last ? O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC : O_PATH | O_NOFOLLOW | O_CLOEXEC;
        Descriptor next(::openat(at, parts[i].c_str(), flags));
        if (next.fd < 0) {
            if (errno == ELOOP)
                return throughALink(path, walked);
            return Error::fromErrno("open " + path, errno);
        }
        if (!last) {
            struct stat info;
            if (::fstat(next.fd, &info) != 0)
                return Error::fromErrno("fstat " + path, errno);
            if (S_ISLNK(info.st_mode))
                return throughALink(path, walked);
            if (!S_ISDIR(info.st_mode))
                return Error::fromErrno("open " + path, ENOTDIR);
        }
        folder = std::move(next);
    }
    return folder;
}

}

Result<Data> HandedOverFile::readNow(const std::string& path, std::size_t maxBytes)
{
    Descriptor file = TRY(openWithoutLinks(path));
    const int fd = file.fd;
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
