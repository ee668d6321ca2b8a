#include "translateservice/ApertiumPipeline.h"

#include "platform/foundation/Format.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

using platform::Error;
using platform::format;

namespace translateservice {

namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The stages end on their own once their input closes; one that hangs is killed. True
// when every stage ended well.
bool endStages(const std::vector<pid_t>& stages, bool kill)
{
    bool allWell = true;
    for (pid_t pid : stages) {
        if (kill)
            ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        allWell = allWell && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return allWell;
}

// Starts one stage reading `input` and writing `output`, with the signals a shell would
// give it. The spawn's error number, 0 when it started.
int spawnStage(const std::string& program, std::vector<std::string> argv, int input, int output, pid_t& pid)
{
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (auto& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

}

ApertiumPipeline::ApertiumPipeline(std::string program, std::string modesFolder)
    : m_program(program.empty() ? std::string("apertium") : std::move(program)),
      m_modesFolder(std::move(modesFolder))
{
}

std::vector<std::string> ApertiumPipeline::arguments(const std::string& mode, ApertiumFormat format) const
{
    // "-u": unknown words stay as they are instead of being marked.
    std::vector<std::string> argv { m_program, "-u", "-f", format == ApertiumFormat::HTML ? "html" : "txt" };
    if (!m_modesFolder.empty()) {
        // The program looks for "modes/<mode>.mode" under the folder it is given.
        std::string base = m_modesFolder;
        if (base.ends_with("/modes"))
            base.resize(base.size() - 6);
        argv.insert(argv.end(), { "-d", base });
    }
    argv.push_back(mode);
    return argv;
}

platform::Result<std::string> ApertiumPipeline::run(
    const std::vector<std::string>& modes, ApertiumFormat textFormat, std::string_view input, double seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<pid_t> stages;
    int toFirst = -1;
    int fromLast = -1;
    int previousRead = -1;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        int in[2] = { -1, -1 };
        if (i == 0) {
            if (::pipe2(in, O_CLOEXEC) != 0)
                break;
            toFirst = in[1];
        } else {
            in[0] = previousRead;
        }
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            closeFd(in[0]);
            break;
        }
        pid_t pid = -1;
        int spawned = spawnStage(m_program, arguments(modes[i], textFormat), in[0], out[1], pid);
        closeFd(in[0]);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            closeFd(toFirst);
            (void)endStages(stages, true);
            return Error::withDescription(format("the translation program cannot be run (%@)", std::string(std::strerror(spawned))));
        }
        stages.push_back(pid);
        previousRead = out[0];
    }
    if (stages.size() != modes.size()) {
        closeFd(toFirst);
        closeFd(previousRead);
        (void)endStages(stages, true);
        return Error::withDescription("the translation pipeline cannot be set up");
    }
    fromLast = previousRead;
    ::fcntl(toFirst, F_SETFL, ::fcntl(toFirst, F_GETFL) | O_NONBLOCK);
    ::fcntl(fromLast, F_SETFL, ::fcntl(fromLast, F_GETFL) | O_NONBLOCK);

    std::string output;
    std::size_t written = 0;
    if (input.empty())
        closeFd(toFirst);
    bool timedOut = false;
    bool tooLong = false;
    while (fromLast >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[2] = { { fromLast, POLLIN, 0 }, { toFirst, POLLOUT, 0 } };
        int ready = ::poll(fds, toFirst >= 0 ? 2 : 1, int(left));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (toFirst >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t sent = ::write(toFirst, input.data() + written, input.size() - written);
            if (sent > 0)
                written += std::size_t(sent);
            if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                closeFd(toFirst);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            ssize_t count = ::read(fromLast, buffer, sizeof buffer);
            if (count > 0) {
                output.append(buffer, std::size_t(count));
                if (output.size() > kMaxOutputBytes) {
                    tooLong = true;
                    break;
                }
            } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                closeFd(fromLast);
            }
        }
    }
    closeFd(toFirst);
    closeFd(fromLast);
    bool ended = endStages(stages, timedOut || tooLong);
    if (timedOut)
        return Error::withDescription(format("the translation took longer than %d seconds", int(seconds)));
    if (tooLong)
        return Error::withDescription("the translation grew too long");
    if (!ended)
        return Error::withDescription("the translation program failed");
    return output;
}

}
