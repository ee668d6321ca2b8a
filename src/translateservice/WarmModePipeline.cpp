/*
 * Keeps one long-running shell pipeline for a translation mode and exchanges NUL-ended texts with
 * it over two non-blocking pipes. translate takes the timed mutex until the deadline, checks the
 * pipeline with isRunning, and starts it when needed. It then hands the text to exchange, which
 * writes and reads until the ending NUL arrives. stop kills the whole process group and resets the
 * group and both descriptors to -1, the not-started state that isRunning and start rely on.
 */
#include "translateservice/WarmModePipeline.h"

#include "utilities/ProgramSpawn.h"

#include "platform/foundation/Format.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using platform::Error;
using platform::format;

namespace translateservice {

WarmModePipeline::WarmModePipeline(std::vector<std::string> scriptCommand, std::vector<std::string> scriptArguments)
    : m_scriptCommand(std::move(scriptCommand)),
      m_scriptArguments(std::move(scriptArguments))
{
}

WarmModePipeline::~WarmModePipeline()
{
    stop();
}

bool WarmModePipeline::isRunning()
{
    if (m_group < 0)
        return false;
    int status = 0;
    // A nonzero waitpid means the child has exited and been reaped, or cannot be waited for;
    // either way the pipeline is forgotten.
    if (::waitpid(m_group, &status, WNOHANG) != 0) {
        m_group = -1;
        return false;
    }
    // Between texts nothing may come out: output or its end means a part has gone.
    pollfd idle { m_output, POLLIN, 0 };
    return ::poll(&idle, 1, 0) == 0;
}

platform::Result<bool> WarmModePipeline::start(Deadline deadline, double seconds)
{
    // The mode's script is the output of running scriptCommand, taken up to 1 MiB.
    auto script = runProcessChain({ m_scriptCommand }, {}, deadline, seconds, 1024 * 1024);
    if (!script.ok())
        return script.error();
    // The second "bash" becomes $0, so scriptArguments land in $1, $2 and onward.
    std::vector<std::string> argv { "bash", "-c", script.value(), "bash" };
    argv.insert(argv.end(), m_scriptArguments.begin(), m_scriptArguments.end());
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return Error::withDescription("the translation pipeline cannot be set up");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return Error::withDescription("the translation pipeline cannot be set up");
    }
    pid_t pid = -1;
    // The parent closes the child's pipe ends at once, so a child that exits shows as end of file
    // on the output instead of a hang.
    int spawned = spawnProgram(argv, in[0], out[1], pid, true);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return Error::withDescription(format("the translation program cannot be run (%@)", std::string(std::strerror(spawned))));
    }
    // Both ends are then made non-blocking, so exchange can poll in both directions without a read
    // or write stalling past the deadline.
    m_group = pid;
    m_input = in[1];
    m_output = out[0];
    ::fcntl(m_input, F_SETFL, ::fcntl(m_input, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
    return true;
}

void WarmModePipeline::stop()
{
    closeDescriptor(m_input);
    closeDescriptor(m_output);
    // The signal goes to the negated pid, which kills every program in the group. The pid is then
    // reaped, retrying waits that a signal interrupted.
    if (m_group < 0)
        return;
    ::kill(-m_group, SIGKILL);
    int status = 0;
    while (::waitpid(m_group, &status, 0) < 0 && errno == EINTR) { }
    m_group = -1;
}

platform::Result<std::string> WarmModePipeline::translate(
    std::string_view stream, Deadline deadline, double seconds, std::size_t maxOutputBytes)
{
    const auto tookTooLong
        = [seconds] { return Error::withDescription(format("the translation took longer than %d seconds", int(seconds))); };
    // Waiting for the turn counts against the same deadline, so a caller still queued when it
    // passes gets the time-out error.
    std::unique_lock turn(m_turn, deadline);
    if (!turn.owns_lock())
        return tookTooLong();
    // A NUL inside the text would end it early and leave the rest to the next one.
    std::string input(stream);
    std::replace(input.begin(), input.end(), '\0', ' ');
    // The appended NUL is the end marker that the null-flushing pipeline answers to.
    input += '\0';
    // A pipeline that ended while it waited may show it only once written to: it gets one
    // fresh start.
    bool reused = isRunning();
    for (;;) {
        if (!reused) {
            stop();
            auto started = start(deadline, seconds);
            if (!started.ok())
                return started.error();
        }
        bool answered = false;
        auto output = exchange(input, deadline, seconds, maxOutputBytes, answered);
        // Only a reused pipeline that gave back nothing is retried, and only once. A fresh
        // pipeline's failure, or one that had already answered, is final.
        if (output.ok() || !reused || answered)
            return output;
        reused = false;
    }
}

platform::Result<std::string> WarmModePipeline::exchange(
    const std::string& input, Deadline deadline, double seconds, std::size_t maxOutputBytes, bool& answered)
{
    std::string output;
    std::size_t written = 0;
    for (;;) {
        // The remaining time is recomputed on every turn, so interrupted or empty polls cannot
        // stretch the deadline. A time-out counts as answered, so translate does not retry it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            stop();
            answered = true;
            return Error::withDescription(format("the translation took longer than %d seconds", int(seconds)));
        }
        pollfd fds[2] = { { m_output, POLLIN, 0 }, { m_input, POLLOUT, 0 } };
        // Input is written and output read in the same loop, so a pipeline whose output fills its
        // pipe before taking all its input keeps moving. Once everything is written, only the
        // output is polled.
        int ready = ::poll(fds, written < input.size() ? 2 : 1, int(left));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (written < input.size() && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t sent = ::write(m_input, input.data() + written, input.size() - written);
            if (sent > 0)
                written += std::size_t(sent);
            else if (sent < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            ssize_t count = ::read(m_output, buffer, sizeof buffer);
            if (count > 0) {
                answered = true;
                output.append(buffer, std::size_t(count));
                // A reply ends when a read's last byte is NUL, and that marker is dropped from the
                // result.
                if (output.back() == '\0') {
                    output.pop_back();
                    return output;
                }
                if (output.size() > maxOutputBytes) {
                    stop();
                    return Error::withDescription("the translation grew too long");
                }
            } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                // End of file or a read error means the pipeline has gone. Every break out of the
                // loop leads to a killed pipeline and a failure.
                break;
            }
        }
    }
    stop();
    return Error::withDescription("the translation program failed");
}

}
