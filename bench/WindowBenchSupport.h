#pragma once

// What the benchmarks of the real window share: an X server of their own (large enough for
// a 1920x1080 window), the whole application shown in its GTK window with a fresh home, a
// watch on the window's frames (GTK's frame clock), and waiting on the run loop.
//
// A frame's cost is what the window spends following the model (WindowGtk::update: layout,
// painting the changed tiles, handing them over) plus GTK's own paint of the frame (from
// its frame clock's before-paint to its after-paint).

#include "BenchSupport.h"

#include "mainscreen/LumorandeAppDelegate.h"

#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "support/MainScreenUnderTest.h"
#include "support/gui/GuiTestSupport.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

using SteadyClock = std::chrono::steady_clock;

inline double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The value below which `share` of the samples lie (0.5: the median).
inline double percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto index = std::size_t(std::clamp(share * double(samples.size() - 1) + 0.5, 0.0, double(samples.size() - 1)));
    return samples[index];
}

// The desktop tests' own Xvfb (large enough for a 1920x1080 window and for the tablet's
// screen at twice its pixels), opened by GTK; it ends with the program.
class BenchDisplay {
public:
    static bool open()
    {
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        return guitest::ensureDisplay();
    }
};

// Each frame GTK paints for one toplevel: when its paint began and ended. `work`, when
// given, counts the seconds the window has spent on its own work so far; the part of it
// done within a frame (the window following the model in the frame clock's update phase)
// is told apart, so that a frame's cost counts it once.
class FrameWatch {
public:
    explicit FrameWatch(GtkWidget* toplevel, std::function<double()> work = {})
        : m_clock(gtk_widget_get_frame_clock(toplevel)),
          m_work(std::move(work))
    {
        g_object_ref(m_clock);
        m_before = g_signal_connect(m_clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
            auto& watch = *static_cast<FrameWatch*>(self);
            watch.m_paintBegan = SteadyClock::now();
            watch.m_workAtBegin = watch.m_work ? watch.m_work() : 0;
        }),
            this);
        m_after = g_signal_connect(m_clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
            auto& watch = *static_cast<FrameWatch*>(self);
            watch.m_lastPaint = std::chrono::duration<double>(SteadyClock::now() - watch.m_paintBegan).count();
            watch.m_lastWorkInside = watch.m_work ? watch.m_work() - watch.m_workAtBegin : 0;
            watch.m_lastFrameAt = SteadyClock::now();
            ++watch.m_frames;
            if (watch.m_onFrame)
                watch.m_onFrame();
        }),
            this);
    }
    ~FrameWatch()
    {
        g_signal_handler_disconnect(m_clock, m_before);
        g_signal_handler_disconnect(m_clock, m_after);
        g_object_unref(m_clock);
    }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    std::uint64_t frames() const { return m_frames; }
    // When the last frame ended.
    SteadyClock::time_point lastFrameAt() const { return m_lastFrameAt; }
    // Seconds GTK spent on the last frame.
    double lastPaint() const { return m_lastPaint; }
    // Of those, the seconds of the window's own work (see the constructor).
    double lastWorkInside() const { return m_lastWorkInside; }
    // Called at the end of every frame.
    void onFrame(std::function<void()> observer) { m_onFrame = std::move(observer); }

private:
    GdkFrameClock* m_clock;
    std::function<double()> m_work;
    double m_workAtBegin { 0 };
    double m_lastWorkInside { 0 };
    gulong m_before { 0 };
    gulong m_after { 0 };
    SteadyClock::time_point m_paintBegan;
    double m_lastPaint { 0 };
    SteadyClock::time_point m_lastFrameAt;
    std::uint64_t m_frames { 0 };
    std::function<void()> m_onFrame;
};

// A document of about `bytes` of prose, in paragraphs of one to six sentences; `seed`
// makes each one's text its own, so that nothing laid out for one serves the next.
std::string proseDocument(std::size_t bytes, unsigned seed);

// The application in its window, the splash gone, on the tablet.
class ShownApplication {
public:
    // `prepareHome` fills the fresh home before the application starts (a library, say).
    explicit ShownApplication(const std::function<void()>& prepareHome = {});
    ~ShownApplication();
    ShownApplication(const ShownApplication&) = delete;
    ShownApplication& operator=(const ShownApplication&) = delete;

    // Runs the loop until `done`, looking again at least every 10 ms; false after `seconds`.
    bool waitFor(const std::function<bool()>& done, double seconds = 30)
    {
        const guint tick = g_timeout_add(
            10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        const bool met = backend->runLoop().runUntil(done, seconds);
        g_source_remove(tick);
        return met;
    }
    void pause(double seconds)
    {
        backend->runLoop().runUntil([] { return false; }, seconds);
    }
    // Until the window has drawn no frame for a while: animations and loads have settled.
    void settle(double quiet = 0.3, double atMost = 10)
    {
        const auto start = SteadyClock::now();
        while (secondsSince(start) < atMost) {
            const auto before = frames->frames();
            pause(quiet);
            if (frames->frames() == before)
                return;
        }
    }

    // One frame's cost after `change`: what the window spent following the model since,
    // and GTK's paint of the first frame at whose end `reached` holds. Negative when no
    // such frame came within `patience` seconds. An update the frame clock ran within that
    // frame is part of its paint already.
    double frameAfter(const std::function<void()>& change, const std::function<bool()>& reached, double patience = 5)
    {
        const double updatedBefore = shown->updateSeconds();
        double cost = -1;
        frames->onFrame([&] {
            if (cost < 0 && reached())
                cost = shown->updateSeconds() - updatedBefore - frames->lastWorkInside() + frames->lastPaint();
        });
        change();
        waitFor([&] { return cost >= 0; }, patience);
        frames->onFrame({});
        return cost;
    }

    // Moves the real mouse to a point of the screen (its points), in the display's pixels
    // whatever the window's scale.
    void moveMouseTo(platform::Point point);

    // The whole screen painted again and shown: one frame's cost.
    double wholeWindowFrame()
    {
        return frameAfter(
            [&] {
                shown->repaintEverything();
                shown->update();
            },
            [] { return true; });
    }

    // The view the main interface names `name` ("scribelContentTextView", "webView3"), null
    // when there is none of that kind.
    template<typename T = platform::View>
    std::shared_ptr<T> named(const std::string& name)
    {
        return std::dynamic_pointer_cast<T>(screen->outlet(name));
    }

    // The document, with the caret put in it by a click as a person does; null when the
    // window shows none or the click did not take.
    std::shared_ptr<platform::TextView> clickIntoDocument();

    // What a person asks of the screen through its buttons and menus.
    void showLauncher();
    void hideLauncher(bool animated = false);
    void showAvatar();
    void readAloud(int pane);
    bool isSpeaking();

    std::unique_ptr<platform::gtk::DesktopBackend> backend;
    std::shared_ptr<LumorandeAppDelegate> delegate;
    std::shared_ptr<platform::Window> window;
    platform::gtk::WindowGtk* shown { nullptr };
    std::unique_ptr<testsupport::MainScreenUnderTest> screen;
    std::unique_ptr<FrameWatch> frames;
    bool ready { false };

private:
    std::string m_root;
};

// How many turns of the application's loop have ended with the text view's length changed.
// A change has reached the window's picture once counted: the window follows its model in
// a turn observer that runs before this one.
class TextLengthChanges {
public:
    TextLengthChanges(ShownApplication& app, std::shared_ptr<platform::TextView> view);
    ~TextLengthChanges();
    TextLengthChanges(const TextLengthChanges&) = delete;
    TextLengthChanges& operator=(const TextLengthChanges&) = delete;

    int count() const { return m_count; }

private:
    ShownApplication& m_app;
    std::shared_ptr<platform::TextView> m_view;
    std::size_t m_length;
    int m_count { 0 };
    platform::gtk::RunLoopGLib::ObserverId m_observer;
};

}
