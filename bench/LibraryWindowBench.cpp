// A large library in the real window, as a person meets it (every record with its picture
// in its item folder, as the application saves them):
//  - start: the time from starting the application (its library already holding 100,
//    10,000 or 100,000 records spread over the four tables) to the last frame of a settled
//    window, beside the same start with an empty library;
//  - search as you type in the launcher: the time from a key press (XTest) to the end of
//    the frame that shows the field's new text and its results row, over a few words.
// Goals at 100,000 records: start at most 1.2x the empty library's; a key at most 16 ms,
// median and 95th percentile.

#include "LibraryFiller.h"
#include "WindowBenchSupport.h"

#include "support/gui/XTestInput.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/ui/TextField.h"

#include <cstdio>
#include <map>
#include <optional>

namespace {

using bench::SteadyClock;

// The tablet's library file, as the application opens it.
constexpr const char* kLibraryFile = ".lumorande.sqlite";

// The documents folder of a library of `records` rows and their pictures, written once per
// size into a folder of its own and copied into each fresh home (the pictures as links).
const std::string& libraryOf(int records)
{
    static std::map<int, std::string> made;
    auto found = made.find(records);
    if (found != made.end())
        return found->second;
    char pattern[] = "/tmp/tellora-bench-library-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    platform::Folders::setRoot(root);
    platform::Folders::setResources(TELLORA_RESOURCES_DIR);
    (void)bench::writeBenchLibrary(kLibraryFile, records);
    if (!bench::writeBenchThumbnails(records))
        std::fprintf(stderr, "the records' pictures could not be written\n");
    const std::string documents = platform::Folders::documents();
    platform::Folders::setRoot({});
    // The folder root (the documents folder's parent) goes when the program ends.
    if (made.empty()) {
        std::atexit([] {
            for (const auto& [count, documents] : made)
                (void)platform::FileManager::removeItem(documents.substr(0, documents.rfind('/')));
        });
    }
    return made.emplace(records, documents).first->second;
}

std::function<void()> homeWithLibrary(int records)
{
    const std::string& library = libraryOf(records);
    return [library] {
        const std::string documents = platform::Folders::documents();
        const std::string copy = "cp -al '" + library + "/.' '" + documents + "/'";
        [[maybe_unused]] const int copied = std::system(copy.c_str());
    };
}

// Starts the application until its window settles; the seconds to its last frame.
void LibraryStart(benchmark::State& state)
{
    if (!bench::BenchDisplay::open()) {
        state.SkipWithError("no X server could be started");
        return;
    }
    const int records = static_cast<int>(state.range(0));
    const std::function<void()> prepare = homeWithLibrary(records);
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        double copying = 0;
        bench::ShownApplication app([&] {
            const auto copyStart = SteadyClock::now();
            prepare();
            copying = bench::secondsSince(copyStart);
        });
        if (!app.ready) {
            state.SkipWithError("the window never showed");
            return;
        }
        // The constructor ends after a quiet spell with no frame: the start ended at the
        // last frame before it. Copying the library into the home is the bench's own work.
        const double quietSpell = bench::secondsSince(app.frames->lastFrameAt());
        state.SetIterationTime(std::max(0.0, bench::secondsSince(start) - quietSpell - copying));
    }
    state.counters["records"] = records;
}

// Presses `typed` one key at a time into the focused search field and answers each key's
// time from its press to the end of the frame that shows its results; empty when a key
// was lost.
std::vector<double> typeAndTime(bench::ShownApplication& app, platform::TextField& field, const std::string& typed)
{
    std::vector<double> latencies;
    std::optional<SteadyClock::time_point> pressed;
    std::size_t expected = field.text().size();
    bool shown = false;
    app.frames->onFrame([&] {
        if (pressed && !shown && field.text().size() == expected) {
            latencies.push_back(bench::secondsSince(*pressed));
            shown = true;
        }
    });
    for (char c : typed) {
        ++expected;
        shown = false;
        pressed = SteadyClock::now();
        guitest::pressKey(c == ' ' ? std::string("space") : std::string(1, c));
        if (!app.waitFor([&] { return shown; }, 5))
            break;
        // The next key comes well after this frame, so that it never waits on the clock.
        app.pause(0.03);
    }
    app.frames->onFrame({});
    if (latencies.size() != typed.size())
        latencies.clear();
    return latencies;
}

void SearchAsYouType(benchmark::State& state)
{
    if (!bench::BenchDisplay::open()) {
        state.SkipWithError("no X server could be started");
        return;
    }
    const int records = static_cast<int>(state.range(0));
    bench::ShownApplication app(homeWithLibrary(records));
    auto field = app.screen ? app.named<platform::TextField>("launcherURLSearchInput") : nullptr;
    if (!app.ready || !field) {
        state.SkipWithError("the window did not show the launcher's search field");
        return;
    }
    app.showLauncher();
    app.settle();
    guitest::focusKeyboard(*app.shown);
    const platform::Rect frame = field->convertRectToView(field->bounds(), nullptr);
    guitest::moveMouse(*app.shown, { frame.midX(), frame.midY() });
    guitest::click();
    if (!app.waitFor([&] { return field->isFirstResponder(); }, 10)) {
        state.SkipWithError("a click did not put the caret in the search field");
        return;
    }
    app.settle();

    const std::vector<std::string> words = bench::quick() ? std::vector<std::string> { "river" }
                                                          : std::vector<std::string> { "river guide", "notes", "weather", "city maps" };
    std::vector<double> keys;
    for (auto _ : state) {
        for (const std::string& word : words) {
            auto measured = typeAndTime(app, *field, word);
            if (measured.empty()) {
                state.SkipWithError("a key press never reached the screen");
                return;
            }
            keys.insert(keys.end(), measured.begin(), measured.end());
            guitest::pressKeys({ "Control_L", "a" });
            guitest::pressKey("BackSpace");
            app.waitFor([&] { return field->text().empty(); }, 5);
            app.settle(0.1);
        }
    }
    state.counters["keys"] = double(keys.size());
    state.counters["median_ms"] = bench::percentile(keys, 0.5) * 1000;
    state.counters["p95_ms"] = bench::percentile(keys, 0.95) * 1000;
}

void registerBenchmarks()
{
    const std::vector<int> sizes = bench::quick() ? std::vector<int> { 0, 100 } : std::vector<int> { 0, 100, 10000, 100000 };
    for (int size : sizes)
        benchmark::RegisterBenchmark("LibraryStart", LibraryStart)
            ->Arg(size)
            ->Iterations(bench::quick() ? 1 : 3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    for (int size : sizes) {
        if (size > 0)
            benchmark::RegisterBenchmark("LibrarySearch", SearchAsYouType)->Arg(size)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
}

const std::vector<bench::Goal> kGoals {
    { "LibraryStart/100000/iterations:3/manual_time", "LibraryStart/0/iterations:3/manual_time", bench::GoalKind::TimeRatio, 1.2,
        "start with 100,000 records: at most 1.2x the empty library's" },
    { "LibrarySearch/100000/iterations:1", "median_ms", bench::GoalKind::Counter, 16,
        "search, a key at 100,000 records, median: at most 16 ms" },
    { "LibrarySearch/100000/iterations:1", "p95_ms", bench::GoalKind::Counter, 16, "search, a key at 100,000 records, p95: at most 16 ms" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
