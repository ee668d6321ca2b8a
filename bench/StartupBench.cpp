// Starting the application: the time from launching the program to its main loop running
// (headless), and to the first frame drawn in its window (under a private Xvfb), each read
// from the line the application logs at that moment; with the peak resident memory of the
// headless start. Starts are timed with a home folder that has seen a start before, as a
// person's has; the very first start (which lays out the documents) is timed apart.
// TELLORA_BENCH_APP names another build of the application to time (an A/B comparison).

#include "BenchSupport.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Started {
    double seconds { 0 };
    long peakKB { 0 };
};

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment, int stderrFd)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : extraEnvironment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry; ++entry) {
        if (std::string_view(*entry).rfind("DISPLAY=", 0) != 0 && std::string_view(*entry).rfind("WAYLAND_DISPLAY=", 0) != 0)
            envp.push_back(*entry);
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

std::string applicationPath()
{
    const char* other = std::getenv("TELLORA_BENCH_APP");
    return other && *other ? other : TELLORA_APP_PATH;
}

std::string freshHome()
{
    char pattern[] = "/tmp/tellora-bench-home-XXXXXX";
    return ::mkdtemp(pattern);
}

// Launches the application with this home folder and waits for the log line `milestone`
// (up to 30 s; a quick run, often of a sanitizer build, waits up to 5 minutes); then ends it
// with SIGTERM and collects its peak memory.
std::optional<Started> start(const std::string& home, const std::vector<std::string>& options, const std::string& milestone,
    const std::vector<std::string>& extraEnvironment = {})
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<std::string> arguments { applicationPath(), "--home", home };
    arguments.insert(arguments.end(), options.begin(), options.end());
    const double begin = platform::MonotonicClock().now();
    pid_t child = spawn(arguments, extraEnvironment, pipeFds[1]);
    ::close(pipeFds[1]);
    std::optional<Started> started;
    std::string output;
    while (child > 0) {
        pollfd readable { pipeFds[0], POLLIN, 0 };
        const double patience = bench::quick() ? 300 : 30;
        int waitMs = int(1000 * (patience - (platform::MonotonicClock().now() - begin)));
        if (waitMs <= 0 || ::poll(&readable, 1, waitMs) <= 0)
            break;
        char buffer[4096];
        ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        output.append(buffer, std::size_t(got));
        if (output.find(milestone) != std::string::npos) {
            started = Started { platform::MonotonicClock().now() - begin, 0 };
            break;
        }
    }
    if (child > 0) {
        ::kill(child, SIGTERM);
        int status = 0;
        rusage usage {};
        ::wait4(child, &status, 0, &usage);
        if (started)
            started->peakKB = usage.ru_maxrss;
    }
    ::close(pipeFds[0]);
    return started;
}

// A home folder that has seen one start already, as a person's has.
class UsedHome {
public:
    UsedHome() : m_path(freshHome()) { (void)start(m_path, { "--headless" }, "Main loop running."); }
    ~UsedHome() { (void)platform::FileManager::removeItem(m_path); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

void HeadlessToMainLoop(benchmark::State& state)
{
    UsedHome home;
    long peakKB = 0;
    for (auto _ : state) {
        auto started = start(home.path(), { "--headless" }, "Main loop running.");
        if (!started) {
            state.SkipWithError("the application did not reach its main loop");
            break;
        }
        state.SetIterationTime(started->seconds);
        peakKB = std::max(peakKB, started->peakKB);
    }
    state.counters["peak MB"] = double(peakKB) / 1024.0;
}

// The very first start, which also lays out the documents folder and the library.
void HeadlessFirstStart(benchmark::State& state)
{
    for (auto _ : state) {
        std::string home = freshHome();
        auto started = start(home, { "--headless" }, "Main loop running.");
        (void)platform::FileManager::removeItem(home);
        if (!started) {
            state.SkipWithError("the application did not reach its main loop");
            break;
        }
        state.SetIterationTime(started->seconds);
    }
}

// A private X server for the window, on the first free display number from 150.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        for (int number = 150; number < 200; ++number) {
            if (::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0
                || ::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
                continue;
            m_name = ":" + std::to_string(number);
            m_server = spawn({ "/usr/bin/Xvfb", m_name, "-screen", "0", "1400x1200x24", "-nolisten", "tcp" }, {}, -1);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            for (int wait = 0; m_server > 0 && wait < 100 && ::access(socket.c_str(), F_OK) != 0; ++wait)
                ::usleep(50000);
            if (m_server > 0 && ::access(socket.c_str(), F_OK) == 0)
                return;
            stop();
        }
        m_name.clear();
    }
    ~PrivateDisplay() { stop(); }
    const std::string& name() const { return m_name; }

private:
    void stop()
    {
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
        m_server = -1;
    }
    std::string m_name;
    pid_t m_server { -1 };
};

void WindowToFirstFrame(benchmark::State& state)
{
    if (::access("/usr/bin/Xvfb", X_OK) != 0) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    PrivateDisplay display;
    if (display.name().empty()) {
        state.SkipWithError("no private X display could be started");
        return;
    }
    UsedHome home;
    for (auto _ : state) {
        auto started = start(home.path(), {}, "First frame drawn.", { "DISPLAY=" + display.name(), "GDK_BACKEND=x11" });
        if (!started) {
            state.SkipWithError("the application drew no frame");
            break;
        }
        state.SetIterationTime(started->seconds);
    }
}

void registerBenchmarks()
{
    const int starts = bench::quick() ? 1 : 10;
    benchmark::RegisterBenchmark("Startup/headlessToMainLoop", HeadlessToMainLoop)
        ->Iterations(starts)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Startup/headlessFirstStart", HeadlessFirstStart)
        ->Iterations(starts)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Startup/windowToFirstFrame", WindowToFirstFrame)
        ->Iterations(starts)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "Startup/headlessToMainLoop/iterations:10/manual_time", "", bench::GoalKind::Seconds, 0.1,
        "headless to a running main loop: under 100 ms" },
    { "Startup/windowToFirstFrame/iterations:10/manual_time", "", bench::GoalKind::Seconds, 0.5,
        "first drawn frame under Xvfb: under 500 ms" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
