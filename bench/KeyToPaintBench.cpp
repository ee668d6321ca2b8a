// Typing in the document, as a person feels it: the time from a key press (given to the X
// server through XTest) to the end of the frame that shows its character, beside a plain
// GtkTextView of the document's size and font in a window of the same process, for
// documents of 10 kB, 1 MB and 10 MB. The two are measured in alternating rounds, each
// window raised and focused in its turn, with a short pause between keys so that no key
// waits on the frame of the one before. Opening is the time from setting a document's
// text to the end of the first frame that shows it.
// Goals: a key's median and 95th percentile at most 1.5x the GtkTextView's at 10 kB and
// 1 MB and 2x at 10 MB; opening at most 2x at 1 MB.
#include "WindowBenchSupport.h"

#include "support/gui/XTestInput.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/ui/TextView.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <cstdio>
#include <optional>

namespace {

using bench::SteadyClock;

constexpr const char* kKeys = "etaoinshrdlu";

// A plain GtkTextView in a window of its own, at the document's size in pixels and in its font.
class PlainTextWindow {
public:
    PlainTextWindow(int width, int height, const std::string& family, double pixelSize, const std::string& text)
    {
        m_window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_title(m_window, "reference");
        gtk_window_set_default_size(m_window, width, height);
        m_view = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(m_view), GTK_WRAP_WORD_CHAR);
        auto* style = gtk_css_provider_new();
        const std::string css = "textview { font-family: \"" + family + "\"; font-size: " + std::to_string(pixelSize) + "px; }";
        gtk_css_provider_load_from_data(style, css.c_str(), -1);
        gtk_style_context_add_provider_for_display(
            gdk_display_get_default(), GTK_STYLE_PROVIDER(style), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(style);
        GtkWidget* scroller = gtk_scrolled_window_new();
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_view);
        gtk_window_set_child(m_window, scroller);
        m_buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_view));
        gtk_text_buffer_set_text(m_buffer, text.c_str(), -1);
        g_signal_connect(m_buffer, "changed", G_CALLBACK(+[](GtkTextBuffer*, gpointer self) { ++*static_cast<int*>(self); }), &m_changes);
        gtk_window_present(m_window);
        frames = std::make_unique<bench::FrameWatch>(GTK_WIDGET(m_window));
    }
    ~PlainTextWindow()
    {
        frames.reset();
        gtk_window_destroy(m_window);
    }
    PlainTextWindow(const PlainTextWindow&) = delete;
    PlainTextWindow& operator=(const PlainTextWindow&) = delete;

    unsigned long xid() const
    {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window));
        return surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
    }
    void focusAtEnd()
    {
        gtk_widget_grab_focus(m_view);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(m_buffer, &end);
        gtk_text_buffer_place_cursor(m_buffer, &end);
    }
    int changes() const { return m_changes; }
    void setText(const std::string& text) { gtk_text_buffer_set_text(m_buffer, text.c_str(), -1); }

    std::unique_ptr<bench::FrameWatch> frames;

private:
    GtkWindow* m_window;
    GtkWidget* m_view;
    GtkTextBuffer* m_buffer;
    int m_changes { 0 };
};

Display* xDisplay()
{
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

void raiseAndFocus(unsigned long xid)
{
    XRaiseWindow(xDisplay(), xid);
    XSetInputFocus(xDisplay(), xid, RevertToParent, CurrentTime);
    XFlush(xDisplay());
}

// Presses `count` keys, one at a time, and answers each one's time from the press to the
// end of the frame that shows it; `changed` says whether the key's change has reached the
// window's picture. Empty when a key was lost.
std::vector<double> typeAndTime(bench::ShownApplication& app, bench::FrameWatch& frames, int count, const std::function<int()>& changes,
    const std::function<bool(int)>& changed)
{
    std::vector<double> latencies;
    std::optional<SteadyClock::time_point> pressed;
    bool shown = false;
    int before = 0;
    frames.onFrame([&] {
        if (pressed && changed(before) && !shown) {
            latencies.push_back(bench::secondsSince(*pressed));
            shown = true;
        }
    });
    for (int i = 0; i < count; ++i) {
        before = changes();
        shown = false;
        pressed = SteadyClock::now();
        guitest::pressKey(std::string(1, kKeys[i % 12]));
        if (!app.waitFor([&] { return shown; }, 60))
            break;
        // The frame clock keeps at most sixty frames a second: the next key comes well
        // after this frame, so that it never waits on the clock.
        app.pause(0.03);
    }
    frames.onFrame({});
    if (int(latencies.size()) != count)
        latencies.clear();
    return latencies;
}

struct SizeCase {
    const char* name;
    std::size_t bytes;
    int keysPerRound;
};

void KeyToPaint(benchmark::State& state)
{
    if (!bench::BenchDisplay::open()) {
        state.SkipWithError("no X server could be started");
        return;
    }
    bench::ShownApplication app;
    // Our document: a click puts the caret in it.
    auto document = app.clickIntoDocument();
    if (!document) {
        state.SkipWithError("the window did not show the document, or a click did not put the caret in it");
        return;
    }

    const bench::TextLengthChanges ourChanges(app, document);
    const platform::Rect frame = document->convertRectToView(document->bounds(), nullptr);
    const double fit = app.shown->contentScale();
    PlainTextWindow reference(int(frame.width() * fit), int(frame.height() * fit), document->font().familyName(),
        document->font().pointSize() * fit, document->text());
    app.waitFor([&] { return reference.xid() != 0 && reference.frames->frames() > 0; }, 10);

    // A quick run only shows that every step still works: a round of each key is enough.
    std::vector<SizeCase> sizes { { "10kB", 10u << 10, bench::quick() ? 12 : 75 } };
    if (!bench::quick()) {
        sizes.push_back({ "1MB", 1u << 20, 40 });
        sizes.push_back({ "10MB", 10u << 20, 15 });
    }
    const int rounds = bench::quick() ? 1 : 3;
    bool lost = false;
    for (auto _ : state) {
        for (const SizeCase& size : sizes) {
            std::vector<double> ours, theirs, ourOpens, theirOpens;
            for (int round = 0; round < rounds && !lost; ++round) {
                const std::string text = bench::proseDocument(size.bytes, unsigned(round + 1));
                const std::string theirText = bench::proseDocument(size.bytes, unsigned(round + 101));

                // Opening: the text set, up to the end of the frame that shows it.
                raiseAndFocus(app.shown->x11Window());
                app.settle(0.1);
                int before = ourChanges.count();
                bool opened = false;
                auto start = SteadyClock::now();
                app.frames->onFrame([&] {
                    if (!opened && ourChanges.count() > before) {
                        ourOpens.push_back(bench::secondsSince(start));
                        opened = true;
                    }
                });
                // Set in a turn of the application's loop, as a person's action opens a
                // document: the window follows its model after each turn, and a change made
                // outside one would wait for whatever turns the loop next.
                start = SteadyClock::now();
                platform::RunLoop::main()->post([&] { document->setText(text); });
                lost |= !app.waitFor([&] { return opened; }, 120);
                app.frames->onFrame({});
                document->scrollRangeToVisible(document->selectedRange());
                app.settle(0.1);
                auto measured = typeAndTime(
                    app, *app.frames, size.keysPerRound, [&] { return ourChanges.count(); },
                    [&](int before) { return ourChanges.count() > before; });
                ours.insert(ours.end(), measured.begin(), measured.end());

                raiseAndFocus(reference.xid());
                app.settle(0.1);
                before = reference.changes();
                opened = false;
                reference.frames->onFrame([&] {
                    if (!opened && reference.changes() > before) {
                        theirOpens.push_back(bench::secondsSince(start));
                        opened = true;
                    }
                });
                start = SteadyClock::now();
                reference.setText(theirText);
                lost |= !app.waitFor([&] { return opened; }, 120);
                reference.frames->onFrame({});
                reference.focusAtEnd();
                app.settle(0.1);
                measured = typeAndTime(
                    app, *reference.frames, size.keysPerRound, [&] { return reference.changes(); },
                    [&](int before) { return reference.changes() > before; });
                theirs.insert(theirs.end(), measured.begin(), measured.end());
                lost |= ours.empty() || theirs.empty();
            }
            if (lost)
                break;
            const std::string suffix = std::string("_") + size.name;
            const double ourMedian = bench::percentile(ours, 0.5), ourP95 = bench::percentile(ours, 0.95);
            const double theirMedian = bench::percentile(theirs, 0.5), theirP95 = bench::percentile(theirs, 0.95);
            state.counters["ours_median_ms" + suffix] = ourMedian * 1000;
            state.counters["ours_p95_ms" + suffix] = ourP95 * 1000;
            state.counters["textview_median_ms" + suffix] = theirMedian * 1000;
            state.counters["textview_p95_ms" + suffix] = theirP95 * 1000;
            state.counters["median_ratio" + suffix] = ourMedian / theirMedian;
            state.counters["p95_ratio" + suffix] = ourP95 / theirP95;
            state.counters["ours_open_ms" + suffix] = bench::percentile(ourOpens, 0.5) * 1000;
            state.counters["textview_open_ms" + suffix] = bench::percentile(theirOpens, 0.5) * 1000;
            state.counters["open_ratio" + suffix] = bench::percentile(ourOpens, 0.5) / bench::percentile(theirOpens, 0.5);
        }
    }
    if (lost)
        state.SkipWithError("a key press or an opening never reached the screen");
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("KeyToPaint", KeyToPaint)->Iterations(1)->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "KeyToPaint/iterations:1", "median_ratio_10kB", bench::GoalKind::Counter, 1.5,
        "10 kB: key to painted character, median <= 1.5x GtkTextView" },
    { "KeyToPaint/iterations:1", "p95_ratio_10kB", bench::GoalKind::Counter, 1.5,
        "10 kB: key to painted character, p95 <= 1.5x GtkTextView" },
    { "KeyToPaint/iterations:1", "median_ratio_1MB", bench::GoalKind::Counter, 1.5, "1 MB: key, median <= 1.5x GtkTextView" },
    { "KeyToPaint/iterations:1", "p95_ratio_1MB", bench::GoalKind::Counter, 1.5, "1 MB: key, p95 <= 1.5x GtkTextView" },
    { "KeyToPaint/iterations:1", "open_ratio_1MB", bench::GoalKind::Counter, 2, "1 MB: opening <= 2x GtkTextView" },
    { "KeyToPaint/iterations:1", "median_ratio_10MB", bench::GoalKind::Counter, 2, "10 MB: key, median <= 2x GtkTextView" },
    { "KeyToPaint/iterations:1", "p95_ratio_10MB", bench::GoalKind::Counter, 2, "10 MB: key, p95 <= 2x GtkTextView" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
