// The HTTP client on loopback, beside the curl command line fetching the same from the same
// server: a 100 MB download into a file, and 1,000 small GETs one after another on a
// kept-alive connection.

#include "BenchSupport.h"
#include "LoopbackServer.h"

#include "http/NetHTTPRequest.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URL.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

// The process's environment, handed to posix_spawnp so each curl child runs with the same
// variables as the benchmark.
extern char** environ;

namespace {

// Size of the /big body: 4u << 20 = 4,194,304 bytes on a quick run, 100u << 20 = 104,857,600
// otherwise; the route, the size check and the throughput figure all read this one value.
std::size_t bigSize()
{
    return bench::quick() ? 4u << 20 : 100u << 20;
}
// Requests per iteration of the small-GET benchmarks; it also sets the upper end of curl's URL
// glob.
int smallCount()
{
    return bench::quick() ? 20 : 1000;
}

bench::LoopbackServer& server()
{
    // Built on first call and never deleted, so every benchmark in the process talks to this same
    // server and its routes.
    static bench::LoopbackServer* shared = [] {
        auto* made = new bench::LoopbackServer;
        std::string big(bigSize(), '\0');
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = char('a' + (i * 7 + i / 4096) % 26);
        made->route("/big", std::move(big));
        made->route("/small", std::string(512, 's'));
        return made;
    }();
    return *shared;
}

const std::string& scratchFolder()
{
    // Made once with mkdtemp, which replaces the six X's with a unique suffix; the download
    // destinations and the platform folder root both live in it.
    static const std::string folder = [] {
        char pattern[] = "/tmp/tellora-bench-http-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return folder;
}

// Runs the curl command line with these arguments, its output thrown away; its exit status.
int runCurl(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    static char curl[] = "curl";
    argv.push_back(curl);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only in the child, descriptor 1 is opened on /dev/null, so a body curl prints to standard
    // output is dropped; with -o it goes to the file instead.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned = posix_spawnp(&child, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's exit code, or -1 when it ended by a signal; with -f curl exits non-zero on an
    // HTTP error status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool fetch(const std::string& address, const std::optional<std::string>& destination)
{
    auto request = NetHTTPRequest::requestWithURL(platform::net::URL::parse(address));
    if (destination)
        request->setDownloadDestinationPath(*destination);
    // As the application runs its requests: started on the main loop, which is served
    // until the request tells its end there (its completion or failure block).
    bool ended = false;
    // Both blocks write the local flag by reference, so the loop below must not return before one
    // of them has run.
    request->setCompletionBlock([&ended] { ended = true; });
    request->setFailedBlock([&ended] { ended = true; });
    request->startAsynchronous();
    auto loop = platform::RunLoop::current();
    while (!ended)
        loop->runMode(platform::kDefaultRunLoopMode, platform::Clock::current().now() + 0.05, true);
    return !request->error() && request->responseStatusCode() == 200;
}

void DownloadToFileClient(benchmark::State& state)
{
    const std::string address = server().url("/big");
    const std::string destination = scratchFolder() + "/client.bin";
    for (auto _ : state) {
        if (!fetch(address, destination))
            state.SkipWithError("the download failed");
    }
    // Checked once after all iterations: each one overwrote the same file.
    auto size = platform::FileManager::fileSize(destination);
    if (!size.ok() || *size != bigSize())
        state.SkipWithError("the downloaded file has the wrong size");
    // For example 3 iterations of the full body count 3 × 104,857,600 = 314,572,800 bytes.
    state.SetBytesProcessed(std::int64_t(state.iterations() * bigSize()));
}

void DownloadToFileCurl(benchmark::State& state)
{
    const std::string address = server().url("/big");
    const std::string destination = scratchFolder() + "/curl.bin";
    for (auto _ : state) {
        if (runCurl({ "-s", "-f", "-o", destination, address }) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bigSize()));
}

void SmallKeepAliveGetsClient(benchmark::State& state)
{
    const std::string address = server().url("/small");
    for (auto _ : state) {
        for (int i = 0; i < smallCount(); ++i) {
            // A distinct query per request, n = 0 up to smallCount() - 1.
            if (!fetch(address + "?n=" + std::to_string(i), std::nullopt)) {
                state.SkipWithError("a request failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * smallCount());
    // Read after all iterations from the server that every benchmark shares.
    state.counters["connections"] = server().connectionCount();
}

void SmallKeepAliveGetsCurl(benchmark::State& state)
{
    // One command line, the URLs from a glob: curl takes them in turn on one connection.
    const std::string address = server().url("/small") + "?n=[1-" + std::to_string(smallCount()) + "]";
    for (auto _ : state) {
        if (runCurl({ "-s", "-f", address }) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetItemsProcessed(state.iterations() * smallCount());
}

void registerBenchmarks()
{
    // Before anything runs: fetch serves RunLoop::current() and starts its requests there.
    platform::RunLoop::makeCurrentThreadMain();
    platform::Folders::setRoot(scratchFolder());
    std::atexit([] { (void)platform::FileManager::removeItem(scratchFolder()); });
    // Real time, because the work is spread over the server, the run loop's waits and, for curl,
    // another process, none of which this thread's CPU time would show.
    benchmark::RegisterBenchmark("DownloadToFile/client", DownloadToFileClient)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("DownloadToFile/curl", DownloadToFileCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("SmallKeepAliveGets/client", SmallKeepAliveGetsClient)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("SmallKeepAliveGets/curl", SmallKeepAliveGetsCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
}

const std::vector<bench::Goal> kGoals {
    { "DownloadToFile/client/real_time", "DownloadToFile/curl/real_time", bench::GoalKind::TimeRatio, 1 / 0.9,
        "100 MB to a file: at least 0.9x curl's throughput" },
    { "SmallKeepAliveGets/client/real_time", "SmallKeepAliveGets/curl/real_time", bench::GoalKind::TimeRatio, 1 / 0.9,
        "1,000 small keep-alive GETs: at least 0.9x curl's rate" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
