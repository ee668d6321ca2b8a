#pragma once

// PeerProcess: which local process is at the other end of a connection a loopback service
// accepted. TCP carries no credentials, so the connection is found in the kernel's table
// of TCP sockets by its two ends (the peer's port and the service's), which names the
// peer socket's inode; the process is the one with that socket among its open files.
// Asking whether one given process holds it reads only that process's files; finding the
// holder among all processes reads every process's, so a service does that off its
// accepting thread.

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace speechservice {

class PeerProcess {
public:
    // The inode of the peer's socket of the accepted IPv4 connection `fd`; nothing when the
    // table does not list it (a peer on an IPv6 socket, or one that has closed already).
    static std::optional<std::uint64_t> socketInode(int fd);
    // Whether process `pid` has the socket with this inode open.
    static bool holds(pid_t pid, std::uint64_t inode);
    // A process that has the socket open, found among all the processes this one may see.
    static std::optional<pid_t> holderOf(std::uint64_t inode);
};

}
