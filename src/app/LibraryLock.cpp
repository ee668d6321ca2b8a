/*
 * Keeps one process per library folder with an exclusive, non-blocking flock on a file in that
 * folder. The winner keeps the descriptor open and writes its process id, plus a marker line when
 * it hears hand-overs. A loser reads that text back into otherHolder and closes its descriptor.
 * The moves transfer the descriptor, and closing it releases the lock.
 */
#include "app/LibraryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <utility>

namespace app {

namespace {

constexpr const char* kFileName = ".instance.lock";
constexpr std::string_view kHeard = "hears hand-overs";

std::optional<LibraryLock::Holder> readHolder(int fd)
{
    char text[128];
    // Reads at most 127 bytes from offset 0.
    const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
    if (length <= 0)
        return std::nullopt;
    const std::string_view contents(text, std::size_t(length));
    LibraryLock::Holder holder;
    auto [end, failed] = std::from_chars(contents.data(), contents.data() + contents.size(), holder.pid);
    // The text must begin with a positive decimal process id: "1234\nhears hand-overs\n" gives pid
    // 1234 and Heard, while text that begins otherwise gives nothing.
    if (failed != std::errc() || holder.pid <= 0)
        return std::nullopt;
    if (contents.find(kHeard) != std::string_view::npos)
        holder.handOvers = LibraryLock::HandOvers::Heard;
    return holder;
}

}

std::string LibraryLock::fileIn(const std::string& folder)
{
    return folder + "/" + kFileName;
}

platform::Result<LibraryLock> LibraryLock::take(const std::string& folder, HandOvers handOvers)
{
    std::error_code ignored;
    // Errors are ignored here; open then reports any folder that could not be made.
    std::filesystem::create_directories(folder, ignored);
    const std::string file = fileIn(folder);
    // Not inherited by the processes this one starts: the lock ends with this process.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return platform::Error::fromErrno("open " + file, errno);
    LibraryLock lock;
    // LOCK_NB makes this fail at once with EWOULDBLOCK when another process holds the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            return platform::Error::fromErrno("flock " + file, error);
        }
        // The returned lock holds nothing (its descriptor stays -1) and only describes the other
        // holder.
        lock.m_otherHolder = readHolder(fd);
        // A holder that has not written its name yet is still a holder.
        if (!lock.m_otherHolder)
            lock.m_otherHolder = Holder {};
        ::close(fd);
        return lock;
    }
    // The lock lasts as long as this descriptor stays open.
    lock.m_fd = fd;
    std::string note = std::to_string(::getpid()) + "\n";
    if (handOvers == HandOvers::Heard)
        note += std::string(kHeard) + "\n";
    // The lock holds without the note; a later start then only cannot say who holds it.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, note.data(), note.size(), 0);
    return lock;
}

// The source is left with -1, so its destructor closes nothing.
LibraryLock::LibraryLock(LibraryLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_otherHolder(other.m_otherHolder)
{
}

LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept
{
    if (this != &other) {
        // Closing the current descriptor releases its lock before the other's lock is taken over.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_otherHolder = other.m_otherHolder;
    }
    return *this;
}

LibraryLock::~LibraryLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}
