/*
 * Runs a helper program as a loopback service that starts when first needed and reports its port
 * to everyone who asked. whenReady() queues a handler and, from the Stopped state, calls start().
 * start() asks `m_prepare` for the program and configuration, writes the configuration into a
 * fresh pipe, and spawns the program with that pipe and a second one for its output. It then
 * watches the output and a one-shot timer on the main run loop. readFromService() waits for a
 * "ready <port>" line and moves the state to Running. Any failure goes through failStart(), which
 * calls stop() and hands the error to the queued handlers.
 */
#include "utilities/LocalServiceProcess.h"

#include "utilities/ProgramSpawn.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

using platform::format;

namespace {

// True only for a non-empty path that the calling process may execute.
bool isExecutable(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

// Waits up to `seconds` for the program to end; true when it has been reaped.
bool reap(pid_t pid, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        // WNOHANG makes this a poll, retried every 5 ms, so a 3-second wait is about 600 polls.
        // ECHILD means there is no such child left to wait for, which also counts as gone.
        pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid || (waited < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}

// Nothing runs yet; the first whenReady() starts the program.
LocalServiceProcess::LocalServiceProcess(std::string name, std::function<Launch()> prepare, double startTimeout, Hooks hooks)
    : m_name(std::move(name)),
      m_prepare(std::move(prepare)),
      m_startTimeout(startTimeout),
      m_hooks(std::move(hooks))
{
}

LocalServiceProcess::~LocalServiceProcess()
{
    // Stops the program and removes the run-loop sources whose callbacks capture `this`.
    stop();
}

std::string LocalServiceProcess::programBesideExecutable(const std::string& name, const std::string& buildTreePath)
{
    char self[PATH_MAX];
    // readlink does not add a terminating NUL, so the path is built from the returned length. For
    // "/opt/app/bin/main", everything up to and including the last slash is kept and `name` is
    // appended. With no slash, rfind gives npos, npos + 1 wraps to 0, and the result is the bare
    // name.
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string beside(self, std::size_t(length));
        beside = beside.substr(0, beside.rfind('/') + 1) + name;
        if (isExecutable(beside))
            return beside;
    }
    if (isExecutable(buildTreePath))
        return buildTreePath;
    return name;
}

bool LocalServiceProcess::isRunning()
{
    // A starting service reports false, so whenReady() queues instead of posting.
    if (m_state != State::Running)
        return false;
    int status = 0;
    // 0 means the child still lives; any other result means it was reaped or cannot be waited for.
    // m_pid is cleared first so stop() sends no signal to a pid that is already reaped.
    if (::waitpid(m_pid, &status, WNOHANG) == 0)
        return true;
    platform::log(format("The local %@ service has ended; it starts again when it is next used.", m_name));
    m_pid = -1;
    stop();
    return false;
}

std::optional<std::string> LocalServiceProcess::hostAndPort()
{
    if (!isRunning())
        return std::nullopt;
    return "127.0.0.1:" + std::to_string(m_port);
}

void LocalServiceProcess::whenReady(ReadyHandler handler)
{
    if (isRunning()) {
        int port = m_port;
        // Posted rather than called, so the handler never runs inside whenReady() itself; the port
        // is captured by value.
        platform::RunLoop::main()->post([handler = std::move(handler), port] { handler(port); });
        return;
    }
    // Only a Stopped service starts; while one start is under way, later callers join the same
    // queue.
    m_waiting.push_back(std::move(handler));
    if (m_state == State::Stopped)
        start();
}

void LocalServiceProcess::start()
{
    // m_received is cleared so that output left over from an earlier attempt cannot be read as
    // this start's answer.
    m_state = State::Starting;
    m_received.clear();
    const Launch launch = m_prepare();
    if (!launch.failure.empty()) {
        failStart(launch.failure);
        return;
    }

    int toService[2];
    int fromService[2];
    if (::pipe2(toService, O_CLOEXEC) != 0) {
        failStart(format("no pipe (%@)", std::string(std::strerror(errno))));
        return;
    }
    if (::pipe2(fromService, O_CLOEXEC) != 0) {
        ::close(toService[0]);
        ::close(toService[1]);
        failStart(format("no pipe (%@)", std::string(std::strerror(errno))));
        return;
    }
    // The configuration waits in the pipe before the program exists, so writing it can
    // never meet a program that has already gone.
    bool written = ::write(toService[1], launch.configuration.data(), launch.configuration.size()) == ssize_t(launch.configuration.size());

    pid_t pid = -1;
    // A short write skips the spawn and reports EIO. The parent then closes the child's pipe ends,
    // so the program's end of each pipe is held only by the program.
    int spawned = written ? spawnProgram({ launch.program }, toService[0], fromService[1], pid) : EIO;
    ::close(toService[0]);
    ::close(fromService[1]);
    // On failure the parent's own ends are closed too, so nothing leaks.
    if (spawned != 0) {
        ::close(toService[1]);
        ::close(fromService[0]);
        failStart(format("%@ cannot be run (%@)", launch.program, std::string(std::strerror(spawned))));
        return;
    }
    // The write end of the program's input stays open while it runs; stop() closes it to tell the
    // program to end.
    m_pid = pid;
    m_toService = toService[1];
    m_fromService = fromService[0];
    ::fcntl(m_fromService, F_SETFL, ::fcntl(m_fromService, F_GETFL) | O_NONBLOCK);

    auto loop = platform::RunLoop::main();
    // Safe: the sources are removed before this object goes (closeDescriptors).
    m_source = loop->addFdSource(m_fromService, platform::RunLoop::Readable, [this](unsigned) { readFromService(); });
    // it_interval is zero, so the timer fires once. If timerfd_create fails, the start has no
    // time-out.
    m_timeoutFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_timeoutFd >= 0) {
        itimerspec expiry {};
        expiry.it_value.tv_sec = static_cast<time_t>(m_startTimeout);
        ::timerfd_settime(m_timeoutFd, 0, &expiry, nullptr);
        m_timeoutSource
            = loop->addFdSource(m_timeoutFd, platform::RunLoop::Readable, [this](unsigned) { failStart("it did not answer in time"); });
    }
}

void LocalServiceProcess::readFromService()
{
    char buffer[256];
    for (;;) {
        // Reads until the non-blocking pipe reports that nothing more is waiting.
        ssize_t count = ::read(m_fromService, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return; // nothing more for now
        // End of file: the program closed its output or ended.
        if (count == 0) {
            failStart("it ended before it was ready");
            return;
        }
        m_received.append(buffer, std::size_t(count));
        std::size_t newline = m_received.find('\n');
        if (newline == std::string::npos) {
            // More than 64 bytes without a newline is rejected; otherwise the loop reads on.
            if (m_received.size() > 64)
                failStart("it answered something else");
            continue;
        }
        // Only the first line counts; anything after its newline is ignored.
        std::string line = m_received.substr(0, newline);
        int port = 0;
        if (line.starts_with("ready ")) {
            char* end = nullptr;
            // The whole rest of the line must parse and lie in 1..65535. "ready 8080" gives 8080,
            // while "ready 80x" and "ready 8080\r" stop before the end and are rejected.
            long value = std::strtol(line.c_str() + 6, &end, 10);
            if (end && *end == '\0' && value > 0 && value < 65536)
                port = int(value);
        }
        if (!port) {
            failStart("it answered something else");
            return;
        }
        // Removes the read and timer sources but keeps the program's input open, so the program
        // keeps running.
        closeDescriptors();
        m_port = port;
        // Running is set before the hook and the waiters run, so they see the service as running.
        m_state = State::Running;
        ++m_starts;
        if (m_hooks.started)
            m_hooks.started(port);
        finishWaiters(port);
        return;
    }
}

void LocalServiceProcess::failStart(const std::string& reason)
{
    std::string description = format("The local %@ service could not start: %@.", m_name, reason);
    platform::log(description);
    // Stopping first leaves the state Stopped, so a waiter that calls whenReady() again starts
    // afresh.
    stop();
    finishWaiters(platform::Error::withDescription(description));
}

void LocalServiceProcess::finishWaiters(const platform::Result<int>& outcome)
{
    // Moved out first, so handlers that call whenReady() queue into a new list rather than the one
    // being walked; clear() makes the moved-from vector empty for certain.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& handler : waiting)
        handler(outcome);
}

void LocalServiceProcess::closeDescriptors()
{
    // A source id of 0 means no source; the run loop may already be gone at shutdown.
    for (auto* source : { &m_source, &m_timeoutSource }) {
        if (*source) {
            if (auto loop = platform::RunLoop::main())
                loop->removeFdSource(*source);
            *source = 0;
        }
    }
    for (int* fd : { &m_fromService, &m_timeoutFd }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void LocalServiceProcess::stop()
{
    // Closing its standard input tells the program to end; SIGTERM too, in case it is
    // stuck elsewhere.
    closeDescriptors();
    if (m_toService >= 0)
        ::close(m_toService);
    m_toService = -1;
    // Sends SIGTERM and waits up to 3 s; if the program is still there, sends SIGKILL and waits 1
    // s more. This blocks the main thread meanwhile.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        if (!reap(m_pid, 3.0)) {
            ::kill(m_pid, SIGKILL);
            reap(m_pid, 1.0);
        }
    }
    m_pid = -1;
    m_state = State::Stopped;
    // Runs on every stop, including one from the destructor or from a start that failed.
    if (m_hooks.stopped)
        m_hooks.stopped();
}
