// How long the run loop goes unserved beside a busy page. "BusyPage": while a page with
// forty frames keeps navigating, its script keeping its document busy for 500 ms of every
// 520 and each frame reloading itself. "SpinningPageAtLoadEnd": while a page that keeps its
// document busy for seven seconds from the moment it has loaded is asked what the panes ask
// at a load's end (its title, its feed, whether it is an article), until the time-out has
// answered. A timer asks for a turn every 10 ms; "longest_gap_ms" is the longest time
// between two turns. The goal: under 100 ms, whatever the page does.

#include "BenchSupport.h"

#include "peers/OriginServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/ui/WebView.h"
#include "support/gui/GuiTestSupport.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void RunLoopGapsBesideABusyPage(benchmark::State& state)
{
    if (!guitest::ensureDisplay()) {
        state.SkipWithError("no X server");
        return;
    }
    platform::gtk::DesktopBackend backend;
    peers::OriginServer server;
    std::string frames;
    for (int i = 0; i < 40; ++i)
        frames += "<iframe src='/frame?" + std::to_string(i) + "' width=12 height=12></iframe>";
    server.route("/busy",
        peers::Answer::text("<html><body>" + frames
                + "<script>setInterval(() => { const t = Date.now(); while (Date.now() - t < 500) { } }, 20);</script></body></html>",
            "text/html"));
    server.route(
        "/frame", peers::Answer::text("<html><body><script>setTimeout(() => location.reload(), 50);</script></body></html>", "text/html"));

    for (auto _ : state) {
        auto view = platform::WebView::create(platform::Rect(0, 0, 400, 300));
        view->loadRequest(platform::net::URLRequest(*platform::net::URL::parse(server.url("/busy"))));
        backend.runLoop().runUntil([&] { return server.requestCount() > 40; }, 30);

        double longest = 0;
        auto last = Clock::now();
        platform::Timer ticks;
        ticks.start(
            0.01, platform::RunLoop::Repeats::Yes,
            [&] {
                const auto now = Clock::now();
                longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
            },
            platform::RunLoop::main());
        const auto end = Clock::now() + std::chrono::seconds(5);
        backend.runLoop().runUntil([&] { return Clock::now() > end; }, 10);
        ticks.stop();
        state.counters["longest_gap_ms"] = longest;
        state.counters["frame_loads"] = double(server.requestCount());
    }
}

// Tells when the main frame has finished loading.
class FinishWatch final : public platform::WebViewDelegate {
public:
    void webViewDidFinishLoad(platform::WebView&) override { finished = true; }
    bool finished { false };
};

void RunLoopGapsWhileASpinningPageIsAskedAtItsLoadsEnd(benchmark::State& state)
{
    if (!guitest::ensureDisplay()) {
        state.SkipWithError("no X server");
        return;
    }
    platform::gtk::DesktopBackend backend;
    peers::OriginServer server;
    server.route("/spin",
        peers::Answer::text("<html><head><title>Spin</title></head><body><script>window.addEventListener('load', () =>"
                            " setTimeout(() => { const t = Date.now(); while (Date.now() - t < 7000) { } }, 0));</script></body></html>",
            "text/html"));

    for (auto _ : state) {
        auto watch = std::make_shared<FinishWatch>();
        auto view = platform::WebView::create(platform::Rect(0, 0, 400, 300));
        view->setDelegate(watch);
        view->loadRequest(platform::net::URLRequest(*platform::net::URL::parse(server.url("/spin"))));
        backend.runLoop().runUntil([&] { return watch->finished; }, 30);

        double longest = 0;
        auto last = Clock::now();
        platform::Timer ticks;
        ticks.start(
            0.01, platform::RunLoop::Repeats::Yes,
            [&] {
                const auto now = Clock::now();
                longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
            },
            platform::RunLoop::main());
        int answers = 0;
        for (const char* script : { "document.title", "getRSSfeed()", "isArticle()" })
            view->evaluateJavaScript_completionHandler(script, [&answers](const std::string&) { ++answers; });
        backend.runLoop().runUntil([&] { return answers == 3; }, platform::WebView::kScriptTimeout + 10);
        ticks.stop();
        state.counters["longest_gap_ms"] = longest;
        state.counters["answers"] = answers;
        // The page lets go before its view goes, so its process ends with the view.
        bool idle = false;
        view->evaluateJavaScript_completionHandler("1", [&idle](const std::string&) { idle = true; });
        backend.runLoop().runUntil([&] { return idle; }, platform::WebView::kScriptTimeout + 10);
    }
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("BusyPage", RunLoopGapsBesideABusyPage)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SpinningPageAtLoadEnd", RunLoopGapsWhileASpinningPageIsAskedAtItsLoadsEnd)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "BusyPage/iterations:1", "longest_gap_ms", bench::GoalKind::Counter, 100, "beside a busy page: no turn waits over 100 ms" },
    { "SpinningPageAtLoadEnd/iterations:1", "longest_gap_ms", bench::GoalKind::Counter, 100,
        "asking a page that never answers: no turn waits over 100 ms" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
