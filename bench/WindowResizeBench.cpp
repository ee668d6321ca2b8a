// Resizing the window, as a person dragging its edge does: the time from the size change
// (the GTK window's new size) to the end of the first frame laid out for it, at 1280x800 and
// at 1920x1080, beside a whole-window repaint at the same size (the least a new size costs).
// Goal: at most 2x that repaint.

#include "WindowBenchSupport.h"

#include <cmath>

namespace {

bench::ShownApplication& application()
{
    static bench::ShownApplication app;
    return app;
}

// The screen's scale in a window of this size once it has been laid out for it.
double fitFor(const bench::ShownApplication& app, int width, int height)
{
    const platform::Size content = app.window->bounds().size;
    return std::min(width / content.width, height / content.height);
}

// From the size change to the end of the first frame that shows the screen at its new scale.
double resizeTo(bench::ShownApplication& app, int width, int height)
{
    std::optional<bench::SteadyClock::time_point> asked;
    double took = -1;
    app.frames->onFrame([&] {
        if (asked && took < 0 && std::abs(app.shown->contentScale() - fitFor(app, width, height)) < 1e-9)
            took = bench::secondsSince(*asked);
    });
    asked = bench::SteadyClock::now();
    app.shown->resize(width, height);
    app.waitFor([&] { return took >= 0; }, 10);
    app.frames->onFrame({});
    app.settle(0.1);
    return took;
}

void Resize(benchmark::State& state, int width, int height)
{
    if (!bench::BenchDisplay::open()) {
        state.SkipWithError("no X server could be started");
        return;
    }
    auto& app = application();
    if (!app.ready) {
        state.SkipWithError("the window did not show");
        return;
    }
    // The first change of shape turns the screen; the other size is the starting point of each change.
    const int otherWidth = width == 1280 ? 1920 : 1280;
    const int otherHeight = width == 1280 ? 1080 : 800;
    resizeTo(app, otherWidth, otherHeight);
    const int repeats = bench::quick() ? 1 : 15;
    std::vector<double> resizes, repaints;
    for (auto _ : state) {
        for (int i = 0; i < repeats; ++i) {
            resizeTo(app, otherWidth, otherHeight);
            const double took = resizeTo(app, width, height);
            if (took < 0) {
                state.SkipWithError("no frame came at the new size");
                return;
            }
            resizes.push_back(took);
            repaints.push_back(app.wholeWindowFrame());
        }
    }
    const double resize = bench::percentile(resizes, 0.5), repaint = bench::percentile(repaints, 0.5);
    state.counters["resize_ms"] = resize * 1000;
    state.counters["resize_p95_ms"] = bench::percentile(resizes, 0.95) * 1000;
    state.counters["whole_ms"] = repaint * 1000;
    state.counters["ratio"] = resize / repaint;
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("Resize/1280x800", [](benchmark::State& state) { Resize(state, 1280, 800); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Resize/1920x1080", [](benchmark::State& state) { Resize(state, 1920, 1080); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "Resize/1280x800/iterations:1", "ratio", bench::GoalKind::Counter, 2, "resize to a laid-out 1280x800 frame: at most 2x its repaint" },
    { "Resize/1920x1080/iterations:1", "ratio", bench::GoalKind::Counter, 2,
        "resize to a laid-out 1920x1080 frame: at most 2x its repaint" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
