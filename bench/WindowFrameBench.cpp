// Frames of the window while something moves, beside the whole-window repaint, at one and
// at two pixels per unit of the screen: each frame of a drag of pane 3's bar with the real
// mouse (XTest), and the frame of each slide of the launcher up and down. A frame's cost is the
// window's work to follow the model plus GTK's paint of the frame. Goal: each kind of frame
// (its 95th percentile) under 16 ms at scale 1 and under 32 ms at scale 2.

#include "WindowBenchSupport.h"

#include "support/gui/XTestInput.h"

#include "platform/ui/Toolbar.h"

#include <gdk/x11/gdkx.h>

#include <cstdio>

namespace {

bench::ShownApplication& application()
{
    static bench::ShownApplication app;
    return app;
}

bool setScale(bench::ShownApplication& app, int scale)
{
    gdk_x11_display_set_surface_scale(gdk_display_get_default(), scale);
    app.waitFor([&] { return gtk_widget_get_scale_factor(static_cast<GtkWidget*>(app.shown->nativeWindow())) == scale; }, 10);
    app.settle();
    return gtk_widget_get_scale_factor(static_cast<GtkWidget*>(app.shown->nativeWindow())) == scale;
}

// A point of pane 3's bar beside its buttons, where a press drags the pane.
std::optional<platform::Point> pointOnBar(bench::ShownApplication& app, const platform::View& toolBar, const platform::View* barBackground)
{
    const platform::Rect bar = toolBar.convertRectToView(toolBar.bounds(), nullptr);
    for (double x = bar.minX() + 4; x < bar.maxX(); x += 4) {
        auto hit = app.window->hitTest({ x, bar.midY() }, nullptr);
        if (hit.get() == &toolBar || (barBackground && hit.get() == barBackground))
            return platform::Point { x, bar.midY() };
    }
    return std::nullopt;
}

// Each frame of pane 3's bar dragged up by `distance` and back, a few points per step.
std::vector<double> dragFrames(bench::ShownApplication& app, double distance, double step)
{
    std::vector<double> costs;
    auto toolBar = app.named("toolBar3");
    auto barBackground = app.named("barbkg3");
    auto pane = app.named("browserView3");
    auto onBar = pane && toolBar ? pointOnBar(app, *toolBar, barBackground.get()) : std::nullopt;
    if (!onBar)
        return costs;
    app.moveMouseTo(*onBar);
    guitest::mouseButton(true);
    app.settle(0.1);
    auto moveTo = [&](double up) {
        const double before = pane->frame().minY();
        const double cost = app.frameAfter(
            [&] {
                guitest::moveMouse(*app.shown, { onBar->x, onBar->y - up });
            },
            [&] { return pane->frame().minY() != before; },
            // A move the pane does not follow (it stops at the screen's edges) draws nothing.
            1);
        if (cost >= 0)
            costs.push_back(cost);
        // The next move comes after the frame clock's interval, as a person's hand does.
        app.pause(0.02);
    };
    for (double up = step; up <= distance; up += step)
        moveTo(up);
    for (double up = distance - step; up >= 0; up -= step)
        moveTo(up);
    guitest::mouseButton(false);
    app.settle();
    return costs;
}

// The frame that shows the launcher up and the one that shows it down again, for each
// slide. The view model takes an animation's end values at once: the slide is one frame.
std::vector<double> launcherFrames(bench::ShownApplication& app, int slides)
{
    std::vector<double> costs;
    auto frameOf = [&](const std::function<void()>& step) {
        const double cost = app.frameAfter(
            [&] {
                step();
                app.shown->update();
            },
            [] { return true; });
        if (cost >= 0)
            costs.push_back(cost);
        app.settle(0.1);
    };
    for (int i = 0; i < slides; ++i) {
        frameOf([&] { app.showLauncher(); });
        frameOf([&] { app.hideLauncher(true); });
    }
    return costs;
}

void Frames(benchmark::State& state, int scale)
{
    if (!bench::BenchDisplay::open()) {
        state.SkipWithError("no X server could be started");
        return;
    }
    auto& app = application();
    if (!app.ready || !setScale(app, scale)) {
        state.SkipWithError("the window did not show at this scale");
        return;
    }
    const int repeats = bench::quick() ? 1 : 15;
    std::vector<double> whole, drag, slide;
    for (auto _ : state) {
        for (int i = 0; i < repeats; ++i)
            whole.push_back(app.wholeWindowFrame());
        for (int i = 0; i < (bench::quick() ? 1 : 3); ++i) {
            auto frames = dragFrames(app, bench::quick() ? 40 : 300, 10);
            drag.insert(drag.end(), frames.begin(), frames.end());
        }
        auto frames = launcherFrames(app, bench::quick() ? 1 : 5);
        slide.insert(slide.end(), frames.begin(), frames.end());
    }
    if (drag.empty() || slide.empty()) {
        state.SkipWithError(drag.empty() ? "pane 3's bar did not follow the mouse" : "the launcher drew no frame");
        return;
    }
    state.counters["whole_ms"] = bench::percentile(whole, 0.5) * 1000;
    state.counters["drag_frames"] = double(drag.size());
    state.counters["drag_median_ms"] = bench::percentile(drag, 0.5) * 1000;
    state.counters["drag_p95_ms"] = bench::percentile(drag, 0.95) * 1000;
    state.counters["slide_frames"] = double(slide.size());
    state.counters["slide_median_ms"] = bench::percentile(slide, 0.5) * 1000;
    state.counters["slide_p95_ms"] = bench::percentile(slide, 0.95) * 1000;
    state.counters["drag_share"] = bench::percentile(drag, 0.5) / bench::percentile(whole, 0.5);
    state.counters["slide_share"] = bench::percentile(slide, 0.5) / bench::percentile(whole, 0.5);
}

void registerBenchmarks()
{
    for (int scale : { 1, 2 }) {
        benchmark::RegisterBenchmark(
            ("Frames/scale:" + std::to_string(scale)).c_str(), [scale](benchmark::State& state) { Frames(state, scale); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

const std::vector<bench::Goal> kGoals {
    { "Frames/scale:1/iterations:1", "drag_p95_ms", bench::GoalKind::Counter, 16, "pane-bar drag frame at scale 1: under 16 ms" },
    { "Frames/scale:1/iterations:1", "slide_p95_ms", bench::GoalKind::Counter, 16, "launcher slide frame at scale 1: under 16 ms" },
    { "Frames/scale:2/iterations:1", "drag_p95_ms", bench::GoalKind::Counter, 32, "pane-bar drag frame at scale 2: under 32 ms" },
    { "Frames/scale:2/iterations:1", "slide_p95_ms", bench::GoalKind::Counter, 32, "launcher slide frame at scale 2: under 32 ms" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
