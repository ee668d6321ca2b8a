/*
 * Starts each program with its input joined to the previous one's output pipe. A single poll loop
 * then feeds the input and collects the output until the last program closes its output, the
 * deadline passes or the output bound is crossed. endChain() then reaps every process, killing
 * them first on timeout or overflow. The result is an error unless every process exited with
 * status 0.
 */
#include "translateservice/ProcessChain.h"

#include "platform/foundation/Format.h"
#include "utilities/ProgramSpawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using platform::Error;
using platform::format;

namespace translateservice {

namespace {

// The processes end on their own once their input closes; one that hangs is killed. True
// when every one ended well.
bool endChain(const std::vector<pid_t>& processes, bool kill)
{
    bool allWell = true;
    // Every process is waited for, even after one has failed, so none is left unreaped.
    for (pid_t pid : processes) {
        if (kill)
            ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        allWell = allWell && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return allWell;
}

}

void closeDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // Resetting to -1 makes a second close of the same variable do nothing, which the many exit
    // paths rely on.
    fd = -1;
}

platform::Result<std::string> runProcessChain(const std::vector<std::vector<std::string>>& chain, std::string_view input, Deadline deadline,
    double seconds, std::size_t maxOutputBytes)
{
    std::vector<pid_t> processes;
    int toFirst = -1;
    int fromLast = -1;
    int previousRead = -1;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        int in[2] = { -1, -1 };
        if (i == 0) {
            // The parent keeps the write end of the first program's input as toFirst; later
            // programs read the previous program's output.
            if (::pipe2(in, O_CLOEXEC) != 0)
                break;
            toFirst = in[1];
        } else {
            in[0] = previousRead;
        }
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            closeDescriptor(in[0]);
            break;
        }
        pid_t pid = -1;
        int spawned = spawnProgram(chain[i], in[0], out[1], pid);
        // The parent drops its copies of the child's ends at once; otherwise end of file could
        // never reach the next program or the loop.
        closeDescriptor(in[0]);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            closeDescriptor(toFirst);
            (void)endChain(processes, true);
            return Error::withDescription(format("the translation program cannot be run (%@)", std::string(std::strerror(spawned))));
        }
        processes.push_back(pid);
        previousRead = out[0];
    }
    // A failed pipe breaks the loop early, which shows here as fewer processes than programs.
    if (processes.size() != chain.size()) {
        closeDescriptor(toFirst);
        closeDescriptor(previousRead);
        (void)endChain(processes, true);
        return Error::withDescription("the translation pipeline cannot be set up");
    }
    // Both parent ends become non-blocking below, so one loop can write input and read output
    // without waiting on either while the last program waits to be read.
    fromLast = previousRead;
    ::fcntl(toFirst, F_SETFL, ::fcntl(toFirst, F_GETFL) | O_NONBLOCK);
    ::fcntl(fromLast, F_SETFL, ::fcntl(fromLast, F_GETFL) | O_NONBLOCK);

    std::string output;
    std::size_t written = 0;
    // Empty input is closed at once so the first program sees end of file.
    if (input.empty())
        closeDescriptor(toFirst);
    bool timedOut = false;
    bool tooLong = false;
    while (fromLast >= 0) {
        // The time left is recomputed each turn and used as poll's timeout, so the deadline holds
        // across many wakeups.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[2] = { { fromLast, POLLIN, 0 }, { toFirst, POLLOUT, 0 } };
        // Once the input end is closed, only the output is polled.
        int ready = ::poll(fds, toFirst >= 0 ? 2 : 1, int(left));
        if (ready < 0 && errno != EINTR)
            break;
        // After an interrupted or empty poll the loop goes round again; the deadline check at its
        // top ends it.
        if (ready <= 0)
            continue;
        if (toFirst >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t sent = ::write(toFirst, input.data() + written, input.size() - written);
            if (sent > 0)
                written += std::size_t(sent);
            // Partial writes advance written; the input end is closed when everything is sent or
            // on a real write error such as a closed pipe.
            if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                closeDescriptor(toFirst);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            ssize_t count = ::read(fromLast, buffer, sizeof buffer);
            if (count > 0) {
                output.append(buffer, std::size_t(count));
                // Checked after each read of up to 16384 bytes; the partial output is dropped.
                if (output.size() > maxOutputBytes) {
                    tooLong = true;
                    break;
                }
            } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                closeDescriptor(fromLast);
            }
        }
    }
    closeDescriptor(toFirst);
    closeDescriptor(fromLast);
    // Processes are killed only on timeout or overflow; otherwise the closed pipes let them end by
    // themselves.
    bool ended = endChain(processes, timedOut || tooLong);
    if (timedOut)
        return Error::withDescription(format("the translation took longer than %d seconds", int(seconds)));
    if (tooLong)
        return Error::withDescription("the translation grew too long");
    if (!ended)
        return Error::withDescription("the translation program failed");
    return output;
}

}
