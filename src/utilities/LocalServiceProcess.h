#pragma once

// LocalServiceProcess: one of the application's own loopback services, run as a program of
// its own. It is started on first use: the configuration lines go to the program's
// standard input (so secrets never show in the process list), and the service counts as
// running once the program has answered "ready <port>" on its standard output. Whoever
// waits hears the outcome on the main run loop: the port, or why the service could not
// start (the program is missing or ended, no answer within the start time-out).
//
// The program ends when this object is stopped or destroyed (its standard input closes,
// and it is sent SIGTERM); a program that ended on its own is started again by the next
// use.
//
// Main thread only.

#include "platform/foundation/Result.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class LocalServiceProcess {
public:
    using ReadyHandler = std::function<void(const platform::Result<int>&)>;

    struct Launch {
        std::string program;
        std::string configuration;
        // When set, this start fails with the reason instead of running the program.
        std::string failure;
    };

    // What the owner keeps in step with the program (main thread): `started` runs on each
    // start that succeeded, before the waiters hear; `stopped` whenever the program ends or
    // a start fails.
    struct Hooks {
        std::function<void(int port)> started;
        std::function<void()> stopped;
    };

    // `name` is how messages call the service ("translation"); `prepare` gives the program
    // and its configuration for each start.
    LocalServiceProcess(std::string name, std::function<Launch()> prepare, double startTimeout, Hooks hooks = {});
    ~LocalServiceProcess();
    LocalServiceProcess(const LocalServiceProcess&) = delete;
    LocalServiceProcess& operator=(const LocalServiceProcess&) = delete;

    void whenReady(ReadyHandler handler);
    bool isRunning();
    // A start is under way: the program has not answered yet.
    bool isStarting() const { return m_state == State::Starting; }
    // "127.0.0.1:<port>" while it runs.
    std::optional<std::string> hostAndPort();
    void stop();
    // Counts the starts that succeeded.
    unsigned starts() const { return m_starts; }

    // `name` beside the running executable when it is there, else `buildTreePath` when that
    // exists, else the bare name (looked up on the search path).
    static std::string programBesideExecutable(const std::string& name, const std::string& buildTreePath);

private:
    void start();
    void readFromService();
    void failStart(const std::string& reason);
    void finishWaiters(const platform::Result<int>& outcome);
    void closeDescriptors();

    enum class State { Stopped, Starting, Running };
    std::string m_name;
    std::function<Launch()> m_prepare;
    double m_startTimeout;
    Hooks m_hooks;
    State m_state { State::Stopped };
    pid_t m_pid { -1 };
    int m_toService { -1 };
    int m_fromService { -1 };
    platform::RunLoop::SourceId m_source { 0 };
    // The start's time-out counts real time (a timer descriptor), whatever clock the run
    // loop follows: a program starts in the real world.
    int m_timeoutFd { -1 };
    platform::RunLoop::SourceId m_timeoutSource { 0 };
    std::string m_received;
    int m_port { 0 };
    unsigned m_starts { 0 };
    std::vector<ReadyHandler> m_waiting;
};
