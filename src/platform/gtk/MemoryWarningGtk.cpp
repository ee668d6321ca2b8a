/*
 * Subscribes to GLib's default memory monitor and turns each low-memory-warning signal into a log
 * line plus a task posted to the main run loop that calls the application's receiveMemoryWarning.
 * The posted task keeps only a weak reference to the Impl's alive flag, so a task still queued
 * after this object is destroyed finds the flag expired and does nothing.
 */
#include "platform/gtk/MemoryWarningGtk.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/ui/Application.h"

#include <gio/gio.h>

namespace platform::gtk {

struct MemoryWarningGtk::Impl {
    GObjectPtr<GMemoryMonitor> monitor;
    SignalConnection warning;
    // Warnings posted but not yet delivered are dropped with the object.
    std::shared_ptr<bool> alive { std::make_shared<bool>(true) };
};

MemoryWarningGtk::MemoryWarningGtk() : m_impl(std::make_unique<Impl>())
{
    m_impl->monitor = GObjectPtr<GMemoryMonitor>::adopt(g_memory_monitor_dup_default());
    // With no default monitor the object does nothing: no signal is connected.
    if (!m_impl->monitor)
        return;
    std::weak_ptr<bool> alive = m_impl->alive;
    m_impl->warning = connectSignal(m_impl->monitor.get(), "low-memory-warning",
        std::function<void(GMemoryMonitor*, GMemoryMonitorWarningLevel)>([alive](GMemoryMonitor*, GMemoryMonitorWarningLevel level) {
            log("The desktop reports low memory (level " + std::to_string(int(level)) + ")");
            RunLoop::main()->post([alive] {
                if (alive.lock())
                    Application::shared().receiveMemoryWarning();
            });
        }));
}

MemoryWarningGtk::~MemoryWarningGtk() = default;

}
