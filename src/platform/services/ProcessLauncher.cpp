#include "platform/services/ProcessLauncher.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ShellSignalState.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Declared here so the child can be given this process's environment.
extern char** environ;

namespace platform {

std::vector<std::string> splitCommand(std::string_view command)
{
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, inArgument = false;
    for (char c : command) {
        // A quote toggles quoting and marks an argument as started, so "" gives an empty argument.
        // Quotes inside a word join its parts: a"b c"d gives the single argument ab cd.
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument)
                arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

Result<void> launchProcess(const std::vector<std::string>& arguments, std::function<void(Result<int>)> exited)
{
    if (arguments.empty() || arguments.front().empty())
        return Error::withDescription("No program to start");
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // c_str() would cut the argument at the NUL, so such an argument is refused rather than
        // passed on shortened.
        if (argument.find('\0') != std::string::npos)
            return Error::withDescription("An argument holds a NUL character");
        // posix_spawn takes non-const pointers. The strings live in `arguments` for the whole
        // spawn call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, setShellSignalState(attributes));
    pid_t pid = 0;
    // posix_spawnp returns the error number itself rather than setting errno, hence status is
    // passed to fromErrno.
    int status = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (status != 0)
        return Error::fromErrno("Cannot start " + arguments.front(), status);

    // The waiting thread reaps the child so that no zombie is left, and reports back to
    // the loop that started it; the loop is held weakly in case it ends first.
    std::weak_ptr<RunLoop> loop = RunLoop::current();
    std::thread([pid, loop, exited = std::move(exited)]() mutable {
        int waitStatus = 0;
        pid_t waited;
        // The wait is retried when a signal interrupts it, so the child is still reaped.
        do {
            waited = ::waitpid(pid, &waitStatus, 0);
        } while (waited < 0 && errno == EINTR);
        if (!exited)
            return;
        // A program killed by a signal reports 128 plus the signal, for example 143 for SIGTERM
        // (15).
        Result<int> result = waited < 0 ? Result<int>(Error::fromErrno("Cannot wait for a program", errno))
            : WIFEXITED(waitStatus)     ? Result<int>(WEXITSTATUS(waitStatus))
                                        : Result<int>(128 + WTERMSIG(waitStatus));
        // If the starting loop has ended, the result is dropped.
        if (auto target = loop.lock())
            target->post([exited = std::move(exited), result = std::move(result)]() mutable { exited(std::move(result)); });
    }).detach();
    return Ok {};
}

}
