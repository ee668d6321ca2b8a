// Frames of the window while something moves, beside the whole-window repaint, at one and
// at two pixels per unit of the screen: each frame of a drag of pane 3's bar with the real
// mouse (XTest), and the frame of each slide of the launcher up and down. A frame's cost is the
// window's work to follow the model plus GTK's paint of the frame. Goal: each kind of frame
// (its 95th percentile) under 16 ms at scale 1 and under 32 ms at scale 2.
//
// A slide frame shows the tap curtain, whose grain covers the whole window: every pixel
// changes. Beside it, a plain GTK window of the same size and scale in this process (the same
// renderer and settings) whose every frame changes all its pixels, timed the same way: what
// GTK alone spends handing a whole changed window to the X server, the floor of such a frame.

#include "WindowBenchSupport.h"

#include "support/gui/XTestInput.h"

#include "platform/ui/Toolbar.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <cstdio>
#include <map>

namespace {

bench::ShownApplication& application()
{
    static bench::ShownApplication app;
    return app;
}

// A plain GTK window whose drawing area paints all its pixels in one colour, another one
// each frame.
class WholeChangeWindow {
public:
    WholeChangeWindow(int width, int height)
    {
        m_window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_title(m_window, "reference");
        gtk_window_set_default_size(m_window, width, height);
        m_area = gtk_drawing_area_new();
        gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_area), &WholeChangeWindow::draw, this, nullptr);
        gtk_window_set_child(m_window, m_area);
        gtk_window_present(m_window);
        frames = std::make_unique<bench::FrameWatch>(GTK_WIDGET(m_window));
    }
    ~WholeChangeWindow()
    {
        frames.reset();
        gtk_window_destroy(m_window);
    }
    WholeChangeWindow(const WholeChangeWindow&) = delete;
    WholeChangeWindow& operator=(const WholeChangeWindow&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_window); }
    unsigned long xid() const
    {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window));
        return surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
    }

    // The cost of one frame after the colour changed, counted as our window's frames are
    // (the work outside the frame plus GTK's paint of it); negative when none came.
    double wholeChange(bench::ShownApplication& app)
    {
        const int drawnBefore = m_drawn;
        double cost = -1;
        double outside = 0;
        frames->onFrame([&] {
            if (cost < 0 && m_drawn > drawnBefore)
                cost = outside + frames->lastPaint();
        });
        const auto start = bench::SteadyClock::now();
        m_dark = !m_dark;
        gtk_widget_queue_draw(m_area);
        outside = bench::secondsSince(start);
        app.waitFor([&] { return cost >= 0; }, 5);
        frames->onFrame({});
        return cost;
    }

    std::unique_ptr<bench::FrameWatch> frames;

private:
    static void draw(GtkDrawingArea*, cairo_t* cairo, int, int, gpointer self)
    {
        auto& window = *static_cast<WholeChangeWindow*>(self);
        const double shade = window.m_dark ? 0.3 : 0.9;
        cairo_set_source_rgb(cairo, shade, 0.5, 1.2 - shade);
        cairo_paint(cairo);
        ++window.m_drawn;
    }

    GtkWindow* m_window;
    GtkWidget* m_area;
    bool m_dark { false };
    int m_drawn { 0 };
};

// One for the whole run, as our window is: a change of the display's scale reaches every
// surface GDK knows, a destroyed window's too, which the X server no longer has.
WholeChangeWindow& plainWindow(int width, int height)
{
    static WholeChangeWindow window(width, height);
    gtk_window_set_default_size(GTK_WINDOW(window.widget()), width, height);
    return window;
}

// The floor measured at each scale, for the lines under the goals.
struct Floor {
    double medianMs { 0 };
    double p95Ms { 0 };
};

std::map<int, Floor>& floors()
{
    static std::map<int, Floor> measured;
    return measured;
}

void raiseWindow(unsigned long xid)
{
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XRaiseWindow(display, xid);
    XFlush(display);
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
    auto* ours = static_cast<GtkWidget*>(app.shown->nativeWindow());
    const int width = gtk_widget_get_width(ours), height = gtk_widget_get_height(ours);
    auto& plain = plainWindow(width, height);
    if (!app.waitFor(
            [&] {
                return plain.xid() != 0 && plain.frames->frames() > 0 && gtk_widget_get_width(plain.widget()) == width
                    && gtk_widget_get_height(plain.widget()) == height && gtk_widget_get_scale_factor(plain.widget()) == scale;
            },
            10)) {
        state.SkipWithError("the plain GTK window did not show at our window's size and scale");
        return;
    }
    const int repeats = bench::quick() ? 1 : 15;
    std::vector<double> whole, drag, slide, gtkWhole;
    for (auto _ : state) {
        // The window measured lies on top: it gets the mouse, and the X server takes all
        // of its pixels.
        raiseWindow(app.shown->x11Window());
        app.settle();
        for (int i = 0; i < repeats; ++i)
            whole.push_back(app.wholeWindowFrame());
        for (int i = 0; i < (bench::quick() ? 1 : 3); ++i) {
            auto frames = dragFrames(app, bench::quick() ? 40 : 300, 10);
            drag.insert(drag.end(), frames.begin(), frames.end());
        }
        auto frames = launcherFrames(app, bench::quick() ? 1 : 5);
        slide.insert(slide.end(), frames.begin(), frames.end());

        raiseWindow(plain.xid());
        app.settle();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const double cost = plain.wholeChange(app);
            if (cost >= 0)
                gtkWhole.push_back(cost);
            app.pause(0.1);
        }
    }
    raiseWindow(app.shown->x11Window());
    if (drag.empty() || slide.empty() || gtkWhole.empty()) {
        state.SkipWithError(drag.empty() ? "pane 3's bar did not follow the mouse"
                : slide.empty()          ? "the launcher drew no frame"
                                         : "the plain GTK window drew no frame");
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
    const Floor floor { bench::percentile(gtkWhole, 0.5) * 1000, bench::percentile(gtkWhole, 0.95) * 1000 };
    state.counters["gtk_whole_frame_median_ms"] = floor.medianMs;
    state.counters["gtk_whole_frame_p95_ms"] = floor.p95Ms;
    state.counters["slide_vs_gtk_whole"] = bench::percentile(slide, 0.5) * 1000 / floor.medianMs;
    floors()[scale] = floor;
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
    const int status = bench::run(argc, argv, registerBenchmarks, kGoals);
    for (const auto& [scale, floor] : floors()) {
        std::printf("floor at scale %d: a whole-window change costs GTK %.1f ms here (p95 %.1f ms), whatever we paint\n", scale,
            floor.medianMs, floor.p95Ms);
    }
    return status;
}
