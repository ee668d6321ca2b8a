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
    // Reports posted but not yet delivered are dropped with the object.
    std::shared_ptr<bool> alive { std::make_shared<bool>(true) };

    void resigned()
    {
        std::weak_ptr<bool> weak = alive;
        RunLoop::main()->post([weak] {
            if (weak.lock())
                NotificationCenter::defaultCenter().post(kWindowDidResignActiveNotification);
        });
    }
};

WindowActivityGtk::WindowActivityGtk(void* nativeWindow) : m_impl(std::make_unique<Impl>())
{
    if (!nativeWindow)
        return;
    Impl& impl = *m_impl;
    m_impl->signals.push_back(connectSignal(
        nativeWindow, "notify::is-active", std::function<void(GtkWindow*, GParamSpec*)>([&impl](GtkWindow* window, GParamSpec*) {
            if (!gtk_window_is_active(window))
                impl.resigned();
        })));
    m_impl->signals.push_back(
        connectSignal(nativeWindow, "hide", std::function<void(GtkWidget*)>([&impl](GtkWidget*) { impl.resigned(); })));
}

WindowActivityGtk::~WindowActivityGtk() = default;

}
