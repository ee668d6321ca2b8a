/*
 * Finds the local process at the far end of an accepted IPv4 connection by reading procfs.
 * socketInode matches the connection's two ends against the established rows of /proc/net/tcp to
 * get the inode of the peer's socket. holds and holderOf then look for the link "socket:[inode]"
 * among the entries of a process's /proc/<pid>/fd folder. Nothing is kept between calls, so each
 * answer reflects the tables at the moment they were read.
 */
#include "speechservice/PeerProcess.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace speechservice {

namespace {

// The state the kernel's table gives an established connection.
constexpr unsigned kEstablished = 1;

// Returns the socket's peer address or its own address. It gives nothing for a non-IPv4 socket or
// when the call fails.
std::optional<sockaddr_in> endOf(int fd, bool peer)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0 || address.sin_family != AF_INET)
        return std::nullopt;
    return address;
}

bool folderHoldsSocket(const std::string& fdFolder, const std::string& wanted)
{
    DIR* folder = ::opendir(fdFolder.c_str());
    if (!folder)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        // Skips the "." and ".." entries.
        if (entry->d_name[0] == '.')
            continue;
        // A socket link is short; a longer link is cut to 63 bytes and then cannot equal the
        // wanted one.
        char link[64];
        // readlinkat does not add a terminator, so one byte is kept free for it.
        const ssize_t length = ::readlinkat(::dirfd(folder), entry->d_name, link, sizeof link - 1);
        if (length <= 0)
            continue;
        link[length] = '\0';
        if (std::strcmp(link, wanted.c_str()) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

// An open socket's link reads "socket:[<inode>]".
std::string socketLink(std::uint64_t inode)
{
    return "socket:[" + std::to_string(inode) + "]";
}

}

std::optional<std::uint64_t> PeerProcess::socketInode(int fd)
{
    auto peer = endOf(fd, true);
    auto own = endOf(fd, false);
    if (!peer || !own)
        return std::nullopt;
    FILE* table = std::fopen("/proc/net/tcp", "re");
    if (!table)
        return std::nullopt;
    // The peer's socket is the row whose local end is the peer's address and whose remote
    // end is ours. The table writes each address as the 32-bit value in memory, each port
    // in host order.
    char line[512];
    std::optional<std::uint64_t> found;
    (void)std::fgets(line, sizeof line, table); // the column names
    while (!found && std::fgets(line, sizeof line, table)) {
        unsigned localAddress, localPort, remoteAddress, remotePort, state, uid;
        unsigned long long inode;
        // Reads the local and remote address:port pairs, the state, the uid and the inode,
        // skipping the other columns. A row that does not yield all seven values is passed over.
        if (std::sscanf(line, " %*u: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %u %*u %llu", &localAddress, &localPort, &remoteAddress,
                &remotePort, &state, &uid, &inode)
            != 7)
            continue;
        // Addresses are compared as the raw in-memory values, matching sin_addr; ports are
        // compared after ntohs. A peer on port 50000 appears in the table as local port C350. Rows
        // with inode 0 are ignored.
        if (state == kEstablished && localAddress == peer->sin_addr.s_addr && localPort == ntohs(peer->sin_port)
            && remoteAddress == own->sin_addr.s_addr && remotePort == ntohs(own->sin_port) && inode != 0)
            found = inode;
    }
    std::fclose(table);
    return found;
}

bool PeerProcess::holds(pid_t pid, std::uint64_t inode)
{
    return folderHoldsSocket("/proc/" + std::to_string(pid) + "/fd", socketLink(inode));
}

// Walks /proc, taking only all-digit names as process folders, and stops at the first fd folder
// holding the socket. A folder that cannot be opened counts as not holding it, so nothing found
// may also mean the holder's folder was unreadable.
std::optional<pid_t> PeerProcess::holderOf(std::uint64_t inode)
{
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return std::nullopt;
    const std::string wanted = socketLink(inode);
    std::optional<pid_t> holder;
    while (!holder) {
        const dirent* entry = ::readdir(processes);
        if (!entry)
            break;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // strtol stops at the first non-digit, so names like "self" leave end on a letter and are
        // skipped.
        if (*end != '\0' || pid <= 0)
            continue;
        if (folderHoldsSocket(std::string("/proc/") + entry->d_name + "/fd", wanted))
            holder = pid_t(pid);
    }
    ::closedir(processes);
    return holder;
}

}
