// How fast a page is translated: a 30 kB and a 200 kB English HTML page through the
// application and its own translation service (the page's text in the plug-in's batches,
// sent the way the application sends them, all at once), beside Apertium alone on the same
// page in its HTML format, each checked to hold the Spanish words. Cold against cold: the
// service started for the page (its start and its pipelines' loading included) beside one
// run of `apertium -f html eng-spa`; warm against warm: the running service beside Apertium
// kept warm as its own server keeps a pair (the mode's null-flushing pipeline started once,
// the page taken out of its HTML and put back by Apertium's format programs). The rounds
// alternate so that both meet the machine alike; medians are compared. Goal: at most 0.8x
// Apertium at 200 kB, cold and warm, and 1.2x at 30 kB.

#include "BenchSupport.h"
#include "LocalServiceBench.h"

#include "browser/BodyDownload.h"
#include "browser/LocalTranslationService.h"
#include "browser/PageTranslation.h"
#include "translateservice/ProcessChain.h"
#include "translateservice/WarmModePipeline.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A home of the program's own; the service is started by the rounds.
struct Environment {
    Environment()
    {
        platform::Folders::setResources(TELLORA_RESOURCES_DIR);
        platform::Settings::set("translate.host", "local");
    }
    ~Environment() { browser::LocalTranslationService::shared().stop(); }

    bench::ServiceHome home;
};

// Whether a translation of the page reads as Spanish: the page's words in their Spanish form.
bool readsAsSpanish(const std::string& translated)
{
    return translated.find("granito") != std::string::npos && translated.find("granite") == std::string::npos;
}

// The batches sent at once, as the application sends them; seconds until every answer is in
// and reads as Spanish.
std::optional<double> throughTheApplication(const browser::TranslationEndpoint& endpoint,
    const std::vector<browser::TranslationBatch>& batches, Clock::time_point start = Clock::now())
{
    std::size_t left = batches.size();
    bool failed = false;
    std::string all;
    std::vector<std::shared_ptr<BodyDownload>> downloads;
    for (const auto& batch : batches) {
        auto request = browser::translationRequest(batch, endpoint);
        std::size_t expected = batch.texts.size();
        downloads.push_back(BodyDownload::start(*request, 4 * 1024 * 1024, [&, expected](std::optional<platform::Data> body) {
            auto texts = body ? browser::translatedTexts(*body, expected) : std::nullopt;
            failed = failed || !texts;
            if (texts) {
                for (const auto& text : *texts)
                    all += text;
            }
            --left;
        }));
    }
    if (!bench::serveUntil([&] { return left == 0; }, 120) || failed || !readsAsSpanish(all))
        return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Apertium alone: the whole page through "apertium -f html eng-spa".
std::optional<double> apertiumAlone(const std::string& page, const std::string& folder)
{
    const std::string input = folder + "/page.html";
    const std::string output = folder + "/out.html";
    {
        std::FILE* file = std::fopen(input.c_str(), "w");
        std::fwrite(page.data(), 1, page.size(), file);
        std::fclose(file);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = { const_cast<char*>("apertium"), const_cast<char*>("-u"), const_cast<char*>("-f"), const_cast<char*>("html"),
        const_cast<char*>("eng-spa"), nullptr };
    const auto start = Clock::now();
    pid_t pid = -1;
    int spawned = ::posix_spawnp(&pid, "apertium", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream translated(output);
    const std::string text((std::istreambuf_iterator<char>(translated)), std::istreambuf_iterator<char>());
    if (!readsAsSpanish(text))
        return std::nullopt;
    return seconds;
}

// Apertium kept warm, as its own server keeps a pair.
class WarmApertium {
public:
    std::optional<double> translate(const std::string& page)
    {
        using translateservice::runProcessChain;
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::seconds(120);
        auto stream = runProcessChain({ { "apertium-deshtml" } }, page, deadline, 120, 64 << 20);
        if (stream.ok())
            stream = m_pipeline.translate(stream.value(), deadline, 120, 64 << 20);
        if (stream.ok())
            stream = runProcessChain({ { "apertium-rehtml" } }, stream.value(), deadline, 120, 64 << 20);
        if (!stream.ok() || !readsAsSpanish(stream.value()))
            return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    translateservice::WarmModePipeline m_pipeline { { "apertium-wblank-mode", "-z", "/usr/share/apertium/modes/eng-spa.mode" },
        { "-n", "" } };
};

void Page(benchmark::State& state)
{
    static Environment environment;
    const std::string page = englishPage(std::size_t(state.range(0)) * (bench::quick() ? 50 : 1000));
    const auto batches = pluginBatches(page);
    const int coldRounds = bench::quick() ? 1 : 3;
    const int warmRounds = bench::quick() ? 1 : 5;
    std::vector<double> oursCold, apertiumCold, oursWarm, apertiumWarm;
    WarmApertium warm;
    for (auto _ : state) {
        for (int round = 0; round < coldRounds; ++round) {
            auto& service = browser::LocalTranslationService::shared();
            service.stop();
            const auto start = Clock::now();
            auto ready = bench::startAndWait<platform::Result<browser::TranslationEndpoint>>(service, 60);
            auto ours = ready && ready->ok() ? throughTheApplication(ready->value(), batches, start) : std::nullopt;
            auto apertium = apertiumAlone(page, environment.home.root());
            if (!ours || !apertium) {
                state.SkipWithError(ours ? "apertium alone did not translate the page" : "the service did not translate the page");
                return;
            }
            oursCold.push_back(*ours);
            apertiumCold.push_back(*apertium);
        }
        auto endpoint = browser::LocalTranslationService::shared().endpoint();
        if (!endpoint || !warm.translate(page)) {
            state.SkipWithError("the warm pipelines did not translate the page");
            return;
        }
        for (int round = 0; round < warmRounds; ++round) {
            auto ours = throughTheApplication(*endpoint, batches);
            auto apertium = warm.translate(page);
            if (!ours || !apertium) {
                state.SkipWithError(ours ? "warm Apertium did not translate the page" : "the service did not translate the page");
                return;
            }
            oursWarm.push_back(*ours);
            apertiumWarm.push_back(*apertium);
        }
    }
    state.counters["batches"] = double(batches.size());
    bench::reportBeside(state, "cold", oursCold, apertiumCold);
    bench::reportBeside(state, "warm", oursWarm, apertiumWarm);
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("Page", Page)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);
}

}

int main(int argc, char** argv)
{
    const std::vector<bench::Goal> goals {
        { "Page/30/iterations:1", "cold_ratio", bench::GoalKind::Counter, 1.2, "30 kB, cold: at most 1.2x apertium -f html" },
        { "Page/30/iterations:1", "warm_ratio", bench::GoalKind::Counter, 1.2, "30 kB, warm: at most 1.2x warm Apertium" },
        { "Page/200/iterations:1", "cold_ratio", bench::GoalKind::Counter, 0.8, "200 kB, cold: at most 0.8x apertium -f html" },
        { "Page/200/iterations:1", "warm_ratio", bench::GoalKind::Counter, 0.8, "200 kB, warm: at most 0.8x warm Apertium" },
    };
    return bench::run(argc, argv, registerBenchmarks, goals);
}
