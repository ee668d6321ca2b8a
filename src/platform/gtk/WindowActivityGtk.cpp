#include "platform/gtk/WindowActivityGtk.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/ui/WindowActivity.h"

#include <gtk/gtk.h>

#include <vector>

namespace platform::gtk {

struct WindowActivityGtk::Impl {
    std::vector<SignalConnection> signals;
    // Whether the window is out of sight (hidden or minimised), as last told.
    bool away { false };
    // Reports posted but not yet delivered are dropped with the object.
    std::shared_ptr<bool> alive { std::make_shared<bool>(true) };

    void post(const char* name)
    {
        std::weak_ptr<bool> weak = alive;
        RunLoop::main()->post([weak, name] {
            if (weak.lock())
                NotificationCenter::defaultCenter().post(name);
        });
    }

    void resigned() { post(kWindowDidResignActiveNotification); }

    // Told once per change: hiding a minimised window, say, is no second departure. The
    // window's state is judged once it has held still for a moment: the desktop reports
    // its own withdrawal of a hidden window as "minimised" when it gets round to it, which
    // can be just after the window was shown again, and that flicker is no departure.
    void seen(GtkWindow* window)
    {
        constexpr double kSettleTime = 0.3;
        RunLoop::main()->cancelPrevious(alive.get(), "judgeAway", Value());
        std::weak_ptr<bool> weak = alive;
        RunLoop::main()->performAfter(kSettleTime, alive, "judgeAway", Value(), [this, weak, window] {
            // Skipped once the object is gone, and the window outlives its watcher.
            if (weak.lock())
                judge(window);
        });
    }

    void judge(GtkWindow* window)
    {
        bool minimised = false;
        if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)); surface && GDK_IS_TOPLEVEL(surface))
            minimised = (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
        const bool away = !gtk_widget_get_visible(GTK_WIDGET(window)) || minimised;
        if (away == this->away)
            return;
        this->away = away;
        post(away ? kWindowDidEnterBackgroundNotification : kWindowWillEnterForegroundNotification);
    }

    void watchSurface(GtkWindow* window)
    {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
        if (!surface)
            return;
        signals.push_back(connectSignal(surface, "notify::state",
            std::function<void(GdkSurface*, GParamSpec*)>([this, window](GdkSurface*, GParamSpec*) { seen(window); })));
    }
};

WindowActivityGtk::WindowActivityGtk(void* nativeWindow) : m_impl(std::make_unique<Impl>())
{
    if (!nativeWindow)
        return;
    Impl& impl = *m_impl;
    auto* window = static_cast<GtkWindow*>(nativeWindow);
    m_impl->signals.push_back(connectSignal(
        nativeWindow, "notify::is-active", std::function<void(GtkWindow*, GParamSpec*)>([&impl](GtkWindow* window, GParamSpec*) {
            if (!gtk_window_is_active(window))
                impl.resigned();
        })));
    m_impl->signals.push_back(
        connectSignal(nativeWindow, "hide", std::function<void(GtkWidget*)>([&impl](GtkWidget*) { impl.resigned(); })));
    m_impl->signals.push_back(connectSignal(nativeWindow, "notify::visible",
        std::function<void(GtkWindow*, GParamSpec*)>([&impl](GtkWindow* window, GParamSpec*) { impl.seen(window); })));
    // Minimising shows only in the state of the window's surface, which exists once the
    // window is realised.
    if (gtk_widget_get_realized(GTK_WIDGET(window)))
        impl.watchSurface(window);
    else
        m_impl->signals.push_back(connectSignal(
            nativeWindow, "realize", std::function<void(GtkWidget*)>([&impl, window](GtkWidget*) { impl.watchSurface(window); })));
    impl.away = !gtk_widget_get_visible(GTK_WIDGET(window));
}

WindowActivityGtk::~WindowActivityGtk() = default;

}
