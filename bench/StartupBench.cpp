// Starting the application: the time from launching the program to its main loop running
// (headless), and to the first frame drawn in its window (under a private Xvfb), each read
// from the line the application logs at that moment; with the peak resident memory of the
// headless start. Starts are timed with a home folder that has seen a start before, as a
// person's has; the very first start (which lays out the documents) is timed apart.
// TELLORA_BENCH_APP names another build of the application to time (an A/B comparison).
//
// A usable window: from launching the program with a new text file to the first key it
// takes, beside gnome-text-editor launched the same way, the two in turn. Both are timed
// from outside alike: from the launch on, a key ('x') is pressed every 10 ms through XTest,
// the keyboard given to the program's window as soon as it shows (there is no window
// manager); a while after, the text the keys went into is selected and copied (Ctrl+A,
// Ctrl+C) and read from the clipboard. The keys that made it in are the last ones pressed,
// so the first of them says when the window took typing.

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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// The program's topmost viewable top-level window on the display (no window manager: its
// toplevels are the root's children); 0 when none shows yet.
::Window shownWindow(Display* display, ::Window own)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    // The topmost: a program may show a window of its own before its main one.
    for (unsigned i = count; i-- > 0 && !found;) {
        XWindowAttributes attributes;
        if (children[i] != own && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && attributes.width > 100 && attributes.height > 100)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

void pressKey(Display* display, KeySym symbol)
{
    const KeyCode code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

void pressWithControl(Display* display, KeySym symbol)
{
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    pressKey(display, symbol);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
}

// The clipboard's text, asked of its owner from a window of our own; nothing when no text
// came within two seconds.
std::optional<std::string> clipboardText(Display* display, ::Window own)
{
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "TELLORA_BENCH_CLIP", False);
    XConvertSelection(display, clipboard, utf8, property, own, CurrentTime);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, own, SelectionNotify, &event)) {
            if (event.xselection.property == 0)
                return std::nullopt;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, own, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items, &left, &data)
                != Success)
                return std::nullopt;
            std::string text(reinterpret_cast<char*>(data), items);
            XFree(data);
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// Launches `arguments` on the display and answers the seconds from the launch to the first
// key the window took (see the top of the file); nothing when no key made it in.
std::optional<double> usableWindow(Display* display, const std::string& displayName, const std::vector<std::string>& arguments)
{
    const ::Window own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const double patience = bench::quick() ? 120 : 10;
    const double begin = platform::MonotonicClock().now();
    const pid_t child = spawn(arguments, { "DISPLAY=" + displayName, "GDK_BACKEND=x11", "GSETTINGS_BACKEND=memory" }, -1);
    std::vector<double> presses;
    ::Window window = 0;
    double shownAt = 0;
    std::optional<double> usable;
    // A loaded machine may show the window long before it takes keys: when none has made it
    // in, the keys go on for another round, until the patience runs out.
    double typeUntil = 0;
    while (child > 0 && !usable) {
        // Keys until the window has shown for long enough that a person would be typing.
        while (true) {
            const double now = platform::MonotonicClock().now() - begin;
            if (const ::Window shown = shownWindow(display, own); shown && shown != window) {
                if (!window) {
                    shownAt = now;
                    typeUntil = shownAt + std::max(1.0, 2 * shownAt);
                }
                window = shown;
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
            }
            if ((window && now > typeUntil) || now > patience)
                break;
            presses.push_back(now);
            pressKey(display, XK_x);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!window) {
            if (std::getenv("TELLORA_BENCH_VERBOSE"))
                std::fprintf(stderr, "%s: no window showed\n", arguments[0].c_str());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pressWithControl(display, XK_a);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pressWithControl(display, XK_c);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto text = clipboardText(display, own);
        // The copy leaves everything selected: the caret goes to the end before more keys.
        pressWithControl(display, XK_End);
        if (!text && std::getenv("TELLORA_BENCH_VERBOSE"))
            std::fprintf(stderr, "%s: no text on the clipboard\n", arguments[0].c_str());
        if (text) {
            const auto taken = std::size_t(std::count(text->begin(), text->end(), 'x'));
            if (taken > 0 && taken <= presses.size())
                usable = presses[presses.size() - taken];
            if (std::getenv("TELLORA_BENCH_VERBOSE"))
                std::fprintf(stderr, "%s: %zu of %zu keys taken, window at %.3f s\n", arguments[0].c_str(), taken, presses.size(), shownAt);
        }
        const double now = platform::MonotonicClock().now() - begin;
        if (now > patience)
            break;
        typeUntil = now + 1;
    }
    // Ended as a person's session would end it, so that the next start finds the library
    // (and its lock) free; killed only when it does not go.
    if (child > 0) {
        ::kill(child, SIGTERM);
        int status = 0;
        for (int wait = 0; wait < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
    }
    XDestroyWindow(display, own);
    XFlush(display);
    return usable;
}

void UsableWindow(benchmark::State& state)
{
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/gnome-text-editor", X_OK) != 0) {
        state.SkipWithError("Xvfb or gnome-text-editor is not installed");
        return;
    }
    PrivateDisplay display;
    if (display.name().empty()) {
        state.SkipWithError("no private X display could be started");
        return;
    }
    Display* connection = XOpenDisplay(display.name().c_str());
    if (!connection) {
        state.SkipWithError("the private X display could not be opened");
        return;
    }
    UsedHome home;
    const std::string folder = freshHome();
    std::vector<double> ours, editor;
    int round = 0;
    for (auto _ : state) {
        for (int start = 0; start < (bench::quick() ? 1 : 10); ++start, ++round) {
            // A new, empty file for each start.
            const std::string file = folder + "/notes" + std::string(std::size_t(round), 'n') + ".txt";
            std::ofstream(file).close();
            auto ourStart = usableWindow(connection, display.name(), { applicationPath(), "--home", home.path(), file });
            const std::string other = folder + "/notes-" + std::to_string(round) + ".txt";
            std::ofstream(other).close();
            auto editorStart = usableWindow(connection, display.name(), { "/usr/bin/gnome-text-editor", "--standalone", other });
            if (!ourStart || !editorStart) {
                state.SkipWithError(ourStart ? "gnome-text-editor took no key" : "the application took no key");
                break;
            }
            ours.push_back(*ourStart);
            editor.push_back(*editorStart);
        }
    }
    XCloseDisplay(connection);
    (void)platform::FileManager::removeItem(folder);
    bench::reportBeside(state, "usable", ours, editor);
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
    benchmark::RegisterBenchmark("Startup/usableWindow", UsableWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "Startup/headlessToMainLoop/iterations:10/manual_time", "", bench::GoalKind::Seconds, 0.1,
        "headless to a running main loop: under 100 ms" },
    { "Startup/windowToFirstFrame/iterations:10/manual_time", "", bench::GoalKind::Seconds, 0.5,
        "first drawn frame under Xvfb: under 500 ms" },
    { "Startup/usableWindow/iterations:1", "usable_ratio", bench::GoalKind::Counter, 1.5,
        "a window that takes typing: at most 1.5x gnome-text-editor's" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
