#pragma once

// The signal state a shell gives a program it starts, for spawn attributes: nothing blocked,
// and SIGINT, SIGPIPE and SIGTERM at their defaults. The application blocks its termination
// signals for its run loop and ignores SIGPIPE; a program it starts must inherit neither, or
// it could not be ended with SIGTERM. Returns the flags the caller passes on (with its own).

#include <signal.h>
#include <spawn.h>

namespace platform {

inline short setShellSignalState(posix_spawnattr_t& attributes)
{
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    return POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
}

}
