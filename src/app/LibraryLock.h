#pragma once

// LibraryLock: one running process per library. The process that starts first takes an
// exclusive lock on a file in the library's folder and holds it for its whole life; the
// kernel lets it go when the process ends, however it ends, so no stale lock is left
// behind. A later start finds the lock taken at once, even when the first process is too
// busy to answer anything, and never opens the library a second time: it hands what it was
// given to the first, or says that the library is in use. The file names the holder's
// process and whether it hears hand-overs, for the later start to read.

#include "platform/foundation/Result.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace app {

class LibraryLock {
public:
    // How the process that holds the lock can be reached.
    enum class HandOvers { Heard, NotHeard };
    struct Holder {
        pid_t pid { 0 };
        HandOvers handOvers { HandOvers::NotHeard };
    };

    // The lock's file in the library folder `folder`.
    static std::string fileIn(const std::string& folder);

    // Tries once, without waiting, to take the lock of `folder` (made when missing) for
    // this process, which says whether it hears hand-overs. An error when the file cannot
    // be opened; a lock that holds nothing when another process holds it.
    static platform::Result<LibraryLock> take(const std::string& folder, HandOvers handOvers);

    LibraryLock(LibraryLock&& other) noexcept;
    LibraryLock& operator=(LibraryLock&& other) noexcept;
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
    ~LibraryLock();

    bool isHeld() const { return m_fd >= 0; }
    // Who holds it, when another process does (as far as its file says).
    const std::optional<Holder>& otherHolder() const { return m_otherHolder; }

private:
    LibraryLock() = default;
    int m_fd { -1 };
    std::optional<Holder> m_otherHolder;
};

}
