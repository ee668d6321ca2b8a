// The memory of a session in the window: the application starts on a library of 500
// bookmarks, opens three real pages (from a loopback server) in its three panes, reads one
// aloud with the avatar on screen, and opens the launcher on its 500 icons. Printed beside
// the same session's start: our process's peak resident memory, where ours lies at the end
// (heap, other private memory, mapped files) and, apart from ours, the peak of each web
// engine process the session started.

// Before the window's headers: X11's macros would clash with its names.
#include "peers/OriginServer.h"

#include "WindowBenchSupport.h"

#include "library/DbManager.h"
#include "library/LumoItem.h"
#include "platform/audio/AudioSink.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/WebView.h"

#include <dirent.h>
#include <malloc.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

constexpr int kLibraryItems = 500;

// Fields of /proc/<pid>/status in kB (and Name and PPid as they stand).
std::map<std::string, std::string> statusOf(const std::string& pid)
{
    std::map<std::string, std::string> fields;
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        fields[line.substr(0, colon)] = value;
    }
    return fields;
}

long kbOf(const std::map<std::string, std::string>& status, const std::string& field)
{
    auto found = status.find(field);
    return found == status.end() ? 0 : std::atol(found->second.c_str());
}

struct Process {
    std::string name;
    long rssKB { 0 };
    long peakKB { 0 };
};

// Every process below ours (the web engine's), by pid.
std::map<std::string, Process> descendants()
{
    std::map<std::string, std::string> parentOf;
    std::map<std::string, std::map<std::string, std::string>> statuses;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            auto status = statusOf(entry->d_name);
            parentOf[entry->d_name] = status["PPid"];
            statuses[entry->d_name] = std::move(status);
        }
        ::closedir(proc);
    }
    const std::string self = std::to_string(::getpid());
    std::map<std::string, Process> found;
    for (const auto& [pid, status] : statuses) {
        for (std::string up = parentOf[pid]; !up.empty() && up != "0" && up != "1"; up = parentOf[up]) {
            if (up == self) {
                found[pid] = { status.at("Name"), kbOf(status, "VmRSS"), kbOf(status, "VmHWM") };
                break;
            }
        }
    }
    return found;
}

void addLibrary()
{
    const char* file = ".lumorande.sqlite";
    DbManager store;
    store.initDbFile(file);
    store.initDb(file);
    store.beginTransaction();
    for (int n = 0; n < kLibraryItems; ++n) {
        LumoItem item;
        item.title = "Bookmark " + std::to_string(n);
        item.url1 = "https://example.org/page/" + std::to_string(n);
        item.kUUID = "00000000-0000-4000-8000-" + std::string(12 - std::to_string(n).size(), '0') + std::to_string(n);
        item.kType = "bookmark";
        item.orderIndex = n;
        item.isEditable = true;
        item.language = "EnglishUs";
        item.date = platform::Date { 1700000000.0 + n };
        store.saveRecordLumorandeDB_parent_tableName(item, nullptr, "bookmarks_table");
    }
    store.commitTransaction();
}

std::string page(int n)
{
    std::ostringstream html;
    html << "<html><head><title>Page " << n << "</title></head><body><h1>Page " << n << "</h1>";
    for (int paragraph = 0; paragraph < 40; ++paragraph)
        html << "<p>Paragraph " << paragraph << " of page " << n << ": a few plain words that a reader reads aloud.</p>";
    html << "</body></html>";
    return html.str();
}

void SessionMemory(benchmark::State& state)
{
    if (!bench::BenchDisplay::open()) {
        state.SkipWithError("no X server could be started");
        return;
    }
    // The sound goes to a recording: the machine may have no sound server.
    auto record = std::make_shared<platform::audio::RecordingSink::Record>();
    platform::audio::setOutputSinkFactory([record] { return std::make_unique<platform::audio::RecordingSink>(record); });
    peers::OriginServer server;
    for (int n = 1; n <= 3; ++n)
        server.route("/page" + std::to_string(n), peers::Answer::text(page(n), "text/html"));

    for (auto _ : state) {
        bench::ShownApplication app(addLibrary);
        if (!app.ready) {
            state.SkipWithError("the window did not show");
            return;
        }
        app.settle();
        const long startKB = bench::residentKB();
        long webStartKB = 0;
        for (const auto& [pid, process] : descendants()) {
            if (process.name.rfind("WebKit", 0) == 0)
                webStartKB += process.rssKB;
        }

        for (int n = 1; n <= 3; ++n) {
            auto& web = *app.named<platform::WebView>("webView" + std::to_string(n));
            web.loadRequest(platform::net::URLRequest(*platform::net::URL::parse(server.url("/page" + std::to_string(n)))));
        }
        const bool loaded = app.waitFor(
            [&] {
                for (int n = 1; n <= 3; ++n) {
                    auto& web = *app.named<platform::WebView>("webView" + std::to_string(n));
                    if (web.isLoading() || !web.request()
                        || web.request()->url().absoluteString() != server.url("/page" + std::to_string(n)))
                        return false;
                }
                return true;
            },
            60);
        if (!loaded) {
            state.SkipWithError("the three pages did not load");
            return;
        }

        app.showAvatar();
        app.readAloud(1);
        const bool spoke = app.waitFor([&] { return app.isSpeaking(); }, 30);
        // A while of the reading (all of it in a full run), the avatar's face moving.
        app.waitFor([&] { return !app.isSpeaking(); }, bench::quick() ? 1 : 20);

        app.showLauncher();
        app.settle();

        // The engine's page processes and its network process; the X server is the
        // benchmark's, not the session's.
        long pagesPeakKB = 0, networkPeakKB = 0;
        int pageProcesses = 0;
        for (const auto& [pid, process] : descendants()) {
            if (process.name.rfind("WebKitWebProces", 0) == 0) {
                pagesPeakKB += process.peakKB;
                ++pageProcesses;
            } else if (process.name.rfind("WebKitNetwork", 0) == 0) {
                networkPeakKB += process.peakKB;
            }
        }
        const auto self = statusOf("self");
        const struct mallinfo2 heap = mallinfo2();
        state.counters["read_aloud"] = spoke ? 1 : 0;
        state.counters["ours_start_MB"] = double(startKB) / 1024;
        state.counters["ours_peak_MB"] = double(bench::peakResidentKB()) / 1024;
        state.counters["ours_peak_over_start"] = double(bench::peakResidentKB()) / double(startKB);
        state.counters["ours_heap_MB"] = double(heap.uordblks) / (1024 * 1024);
        state.counters["ours_anon_MB"] = double(kbOf(self, "RssAnon")) / 1024;
        state.counters["ours_files_MB"] = double(kbOf(self, "RssFile") + kbOf(self, "RssShmem")) / 1024;
        state.counters["engine_start_MB"] = double(webStartKB) / 1024;
        state.counters["page_processes"] = pageProcesses;
        state.counters["pages_peak_MB"] = double(pagesPeakKB) / 1024;
        state.counters["network_peak_MB"] = double(networkPeakKB) / 1024;
        app.hideLauncher();
    }
    platform::audio::setOutputSinkFactory({});
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("SessionMemory", SessionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
}

// Three pages, a reading and the launcher add less than our whole start again; the pages'
// own memory is the web engine's.
const std::vector<bench::Goal> kGoals {
    { "SessionMemory/iterations:1", "ours_peak_over_start", bench::GoalKind::Counter, 2, "our peak at most 2x our start" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
