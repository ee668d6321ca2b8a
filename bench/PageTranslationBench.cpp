// How fast a page is translated: a 30 kB and a 200 kB English HTML page through the
// application and its own translation service (the page's text in the plug-in's batches,
// sent the way the application sends them, all at once, to the running service), beside
// Apertium alone translating the same page in its HTML format. The goal: within 1.2 times
// Apertium alone at both sizes; the "ratio" counter says where it stands. The service keeps
// its pipelines between requests, so its first request pays Apertium's start as Apertium
// alone does every time; "first_seconds" is that first request.

#include "BenchSupport.h"
#include "LocalServiceBench.h"

#include "browser/BodyDownload.h"
#include "browser/LocalTranslationService.h"
#include "browser/PageTranslation.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string englishPage(std::size_t size)
{
    const std::string paragraph = "<p>The harbour wall was built of <b>granite</b> blocks in the last century, and the sea "
                                  "has worn its face smooth where the waves break at every high tide.</p>\n"
                                  "<div class=\"note\">Good morning: the ferry leaves at nine and comes back at noon.</div>\n";
    std::string page = "<html><head><title>The Harbour</title></head><body>\n";
    while (page.size() < size)
        page += paragraph;
    return page + "</body></html>\n";
}

// The page's texts as the plug-in gathers them: one text a block, with a mark where an inline
// element's run begins or ends, in batches of at most 2000 texts and about 80,000 bytes (its
// maxTexts and maxBytes).
std::vector<browser::TranslationBatch> pluginBatches(const std::string& page)
{
    static const std::set<std::string> inlineTags { "a", "b", "i", "em", "strong", "span" };
    std::vector<std::string> blocks;
    std::string current;
    auto endBlock = [&] {
        if (current.find_first_not_of(" \n") != std::string::npos)
            blocks.push_back(current.substr(current.find_first_not_of(" \n")));
        current.clear();
    };
    std::size_t at = page.find("<body>");
    while (at != std::string::npos && at < page.size()) {
        std::size_t close = page.find('>', at);
        if (close == std::string::npos)
            break;
        std::string tag = page.substr(at + 1, close - at - 1);
        tag = tag.substr(tag.starts_with('/') ? 1 : 0);
        tag = tag.substr(0, tag.find(' '));
        if (!inlineTags.contains(tag))
            endBlock();
        std::size_t open = page.find('<', close);
        std::string text = page.substr(close + 1, (open == std::string::npos ? page.size() : open) - close - 1);
        at = open;
        if (text.find_first_not_of(" \n") == std::string::npos)
            continue;
        current += (current.empty() ? "" : "<wbr>") + text;
    }
    endBlock();
    std::vector<browser::TranslationBatch> batches;
    std::size_t chars = 0;
    long long id = 1;
    for (const std::string& text : blocks) {
        if (batches.empty() || batches.back().texts.size() >= 2000 || chars + text.size() + 3 > 80000) {
            batches.push_back({ id++, "es", {}, "html" });
            chars = 0;
        }
        batches.back().texts.push_back(text);
        chars += text.size() + 3;
    }
    return batches;
}

struct Environment {
    Environment()
    {
        platform::Folders::setResources(TELLORA_RESOURCES_DIR);
        platform::Settings::set("translate.host", "local");
        auto ready = bench::startAndWait<platform::Result<browser::TranslationEndpoint>>(browser::LocalTranslationService::shared());
        if (ready && ready->ok())
            endpoint = ready->value();
    }
    ~Environment() { browser::LocalTranslationService::shared().stop(); }

    bench::ServiceHome home;
    std::optional<browser::TranslationEndpoint> endpoint;
};

// The batches sent at once, as the application sends them; seconds until every answer is in.
std::optional<double> throughTheApplication(const Environment& environment, const std::vector<browser::TranslationBatch>& batches)
{
    const auto start = Clock::now();
    std::size_t left = batches.size();
    bool failed = false;
    std::vector<std::shared_ptr<BodyDownload>> downloads;
    for (const auto& batch : batches) {
        auto request = browser::translationRequest(batch, *environment.endpoint);
        std::size_t expected = batch.texts.size();
        downloads.push_back(BodyDownload::start(*request, 4 * 1024 * 1024, [&left, &failed, expected](std::optional<platform::Data> body) {
            failed = failed || !body || !browser::translatedTexts(*body, expected);
            --left;
        }));
    }
    if (!bench::serveUntil([&] { return left == 0; }, 120) || failed)
        return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Apertium alone: the whole page through "apertium -f html eng-spa".
std::optional<double> apertiumAlone(const std::string& page, const std::string& folder)
{
    const std::string input = folder + "/page.html";
    {
        std::FILE* file = std::fopen(input.c_str(), "w");
        std::fwrite(page.data(), 1, page.size(), file);
        std::fclose(file);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder + "/out.html").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = { const_cast<char*>("apertium"), const_cast<char*>("-u"), const_cast<char*>("-f"), const_cast<char*>("html"),
        const_cast<char*>("eng-spa"), nullptr };
    const auto start = Clock::now();
    pid_t pid = -1;
    int spawned = ::posix_spawnp(&pid, "apertium", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void PageThroughTheApplication(benchmark::State& state)
{
    static Environment environment;
    if (!environment.endpoint) {
        state.SkipWithError("the local translation service did not start");
        return;
    }
    const std::string page = englishPage(std::size_t(state.range(0)) * (bench::quick() ? 50 : 1000));
    const auto batches = pluginBatches(page);
    // Apertium alone runs right after each of our runs, so that both see the same load on
    // the machine; the ratio is of the two totals.
    double total = 0;
    double alone = 0;
    static bool first = true;
    for (auto _ : state) {
        auto seconds = throughTheApplication(environment, batches);
        if (first && seconds)
            std::printf("first request to the service (its pipeline starting): %.3f s\n", *seconds);
        first = false;
        auto reference = apertiumAlone(page, environment.home.root());
        if (!seconds || !reference) {
            state.SkipWithError(seconds ? "apertium alone did not run" : "the page was not translated");
            return;
        }
        state.SetIterationTime(*seconds);
        total += *seconds;
        alone += *reference;
    }
    state.counters["batches"] = double(batches.size());
    state.counters["apertium_seconds"] = alone / double(state.iterations());
    state.counters["ratio"] = total / alone;
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("PageThroughTheApplication", PageThroughTheApplication)
        ->Arg(30)
        ->Arg(200)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::quick() ? 1 : 3);
}

}

int main(int argc, char** argv)
{
    const std::vector<bench::Goal> goals {
        { "PageThroughTheApplication/30/iterations:3/manual_time", "ratio", bench::GoalKind::Counter, 1.2,
            "a 30 kB page within 1.2x Apertium alone on it" },
        { "PageThroughTheApplication/200/iterations:3/manual_time", "ratio", bench::GoalKind::Counter, 1.2,
            "a 200 kB page within 1.2x Apertium alone on it" },
    };
    return bench::run(argc, argv, registerBenchmarks, goals);
}
