/*
 * Starts a program with posix_spawnp. The caller's two descriptors become the child's standard
 * input and output, the signal state comes from platform::setShellSignalState, and a new process
 * group is optional. The child inherits this process's environment.
 */
#include "utilities/ProgramSpawn.h"

#include "platform/foundation/ShellSignalState.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

int spawnProgram(const std::vector<std::string>& argv, int input, int output, pid_t& pid, bool ownGroup)
{
    if (argv.empty())
        return EINVAL;
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const auto& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = platform::setShellSignalState(attributes);
    if (ownGroup) {
        // A group id of 0 puts the child in a new group numbered by its own pid; the flag has to
        // be added before setflags below, or the group would not be applied.
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    // The error number is returned, not set in errno; pid holds a value only when it is 0, and
    // both spawn objects are released either way.
    const int spawned = ::posix_spawnp(&pid, pointers[0], &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}
