// Typing in a 1 MB document with a screen reader listening: the processor time the window
// spends on each key, from its press until the window and the screen reader have both
// gone quiet, first with no screen reader, then with one running on the accessibility bus
// (its debug log standing in for speech). What a key costs beyond its own drawing is the
// accessible tree's events (one insertion of the typed character and one caret move) and
// the screen reader's questions about them, each a round trip on the bus.
// Goal: with the screen reader, at most 40 ms of the window's processor time a key after
// the key is drawn (the median), whatever the document's length.
#include "WindowBenchSupport.h"

#include "support/gui/XTestInput.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextView.h"

#include <gio/gio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using bench::SteadyClock;

constexpr const char* kKeys = "etaoinshrdlu";

double processorSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor seconds another process has spent, from /proc.
double processorSecondsOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    unsigned long user = 0, system = 0;
    // After the name: state, then 10 fields, then utime and stime.
    if (std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return 0;
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

long long sizeOf(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// The screen reader on the test's accessibility bus, with no speech device: what it would
// say goes to its log.
class ScreenReader {
public:
    explicit ScreenReader(const std::string& folder) : log(folder + "/speech.log")
    {
        const std::string preferences = folder + "/preferences";
        ::mkdir(preferences.c_str(), 0700);
        const char* argv[] = { "/usr/bin/python3", TELLORA_SCREEN_READER_SCRIPT, preferences.c_str(), log.c_str(), nullptr };
        m_process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_SILENCE, nullptr);
    }
    ~ScreenReader()
    {
        if (!m_process)
            return;
        g_subprocess_force_exit(m_process);
        g_subprocess_wait(m_process, nullptr, nullptr);
        g_object_unref(m_process);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool running() const { return m_process != nullptr; }
    pid_t pid() const { return m_process ? pid_t(std::atoi(g_subprocess_get_identifier(m_process))) : 0; }
    bool hasSpoken() const
    {
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("SPEECH OUTPUT") != std::string::npos;
    }

    const std::string log;

private:
    GSubprocess* m_process { nullptr };
};

struct KeyCost {
    // Our processor seconds from the press to quiet, and those after the key was drawn.
    std::vector<double> whole;
    std::vector<double> afterDrawn;
    // The screen reader's own.
    std::vector<double> reader;
    bool lost { false };
};

// Presses `count` keys one at a time; after each, waits for the frame that shows it and
// then for quiet: no frame and nothing more in the screen reader's log for a while.
KeyCost typeAndMeasure(bench::ShownApplication& app, int count, const std::function<int()>& changes, const ScreenReader* reader)
{
    KeyCost cost;
    for (int i = 0; i < count && !cost.lost; ++i) {
        const int before = changes();
        const double start = processorSeconds();
        const double readerStart = reader ? processorSecondsOf(reader->pid()) : 0;
        guitest::pressKey(std::string(1, kKeys[i % 12]));
        if (!app.waitFor([&] { return changes() > before; }, 30)) {
            cost.lost = true;
            break;
        }
        const auto shown = app.frames->frames();
        app.waitFor([&] { return app.frames->frames() > shown; }, 1);
        const double drawn = processorSeconds();
        // Quiet: 0.3 s with no frame and no new line from the screen reader.
        auto quietSince = SteadyClock::now();
        auto frames = app.frames->frames();
        long long logged = reader ? sizeOf(reader->log) : 0;
        const auto waitStart = SteadyClock::now();
        while (bench::secondsSince(quietSince) < 0.3 && bench::secondsSince(waitStart) < 10) {
            app.pause(0.05);
            const long long now = reader ? sizeOf(reader->log) : 0;
            if (app.frames->frames() != frames || now != logged) {
                frames = app.frames->frames();
                logged = now;
                quietSince = SteadyClock::now();
            }
        }
        const double end = processorSeconds();
        cost.whole.push_back(end - start);
        cost.afterDrawn.push_back(end - drawn);
        if (reader)
            cost.reader.push_back(processorSecondsOf(reader->pid()) - readerStart);
    }
    return cost;
}

void ScreenReaderKey(benchmark::State& state)
{
    if (!guitest::useAccessibilityBus() || !bench::BenchDisplay::open()) {
        state.SkipWithError("no X server or accessibility bus could be started");
        return;
    }
    if (::access("/usr/bin/orca", X_OK) != 0) {
        state.SkipWithError("the screen reader is not installed (scripts/setup installs it)");
        return;
    }
    bench::ShownApplication app;
    auto document = app.clickIntoDocument();
    if (!document) {
        state.SkipWithError("the window did not show the document, or a click did not put the caret in it");
        return;
    }
    const bench::TextLengthChanges changes(app, document);
    const std::string text = bench::proseDocument(1u << 20, 1);
    platform::RunLoop::main()->post([&] { document->setText(text); });
    app.waitFor([&] { return document->text().size() == text.size(); }, 60);
    app.settle();
    const int keys = bench::quick() ? 4 : 30;
    KeyCost alone, listened;
    for (auto _ : state) {
        alone = typeAndMeasure(
            app, keys, [&] { return changes.count(); }, nullptr);
        char folder[] = "/tmp/tellora-reader-XXXXXX";
        ScreenReader reader(::mkdtemp(folder));
        if (!reader.running() || !app.waitFor([&] { return reader.hasSpoken(); }, 60)) {
            state.SkipWithError("the screen reader did not start");
            break;
        }
        // It reads the window as it starts: once that has settled, the keys.
        app.settle(1, 60);
        listened = typeAndMeasure(
            app, keys, [&] { return changes.count(); }, &reader);
        const std::string remove = std::string("rm -rf '") + folder + "'";
        [[maybe_unused]] const int removed = std::system(remove.c_str());
    }
    if (alone.lost || listened.lost || alone.whole.empty() || listened.whole.empty()) {
        state.SkipWithError("a key never reached the screen");
        return;
    }
    const double aloneMedian = bench::percentile(alone.whole, 0.5);
    const double listenedMedian = bench::percentile(listened.whole, 0.5);
    state.counters["alone_cpu_ms"] = aloneMedian * 1000;
    state.counters["alone_after_drawn_cpu_ms"] = bench::percentile(alone.afterDrawn, 0.5) * 1000;
    state.counters["listened_cpu_ms"] = listenedMedian * 1000;
    state.counters["listened_after_drawn_cpu_ms"] = bench::percentile(listened.afterDrawn, 0.5) * 1000;
    state.counters["listened_p95_cpu_ms"] = bench::percentile(listened.whole, 0.95) * 1000;
    state.counters["reader_cpu_ms"] = bench::percentile(listened.reader, 0.5) * 1000;
    state.counters["cpu_ratio"] = listenedMedian / aloneMedian;
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("ScreenReaderKey", ScreenReaderKey)->Iterations(1)->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "ScreenReaderKey/iterations:1", "listened_after_drawn_cpu_ms", bench::GoalKind::Counter, 40,
        "1 MB: a key's processor time after it is drawn, with the screen reader, <= 40 ms" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
