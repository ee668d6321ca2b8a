#pragma once

// MemoryMonitor: the free-memory label in the screen's corner, which a page turns on with
// its in-page command. Once on, the label shows the free memory in KiB, refreshed every
// few seconds for as long as the monitor lives (one refresh however often pages ask), and
// a memory warning tells its figure in a notice. Main thread only.

#include "platform/foundation/RunLoop.h"

#include <memory>

namespace platform {
class Label;
}

class MemoryMonitor {
public:
    MemoryMonitor();
    ~MemoryMonitor();
    MemoryMonitor(const MemoryMonitor&) = delete;
    MemoryMonitor& operator=(const MemoryMonitor&) = delete;

    std::shared_ptr<platform::Label>& outletsForBinding() { return m_label; }

    // The in-page command: the label shows, and its refresh starts unless it runs already.
    void start();
    // A page has turned the monitor on.
    bool memoryMonitorEnabled() const { return m_enabled; }
    bool isLabelShown() const;

    // The free memory in KiB, 0 when the system does not tell; kept in 32 bits, as the
    // callers compare and print it.
    static unsigned memoryAvailable();

private:
    void refresh();

    std::shared_ptr<platform::Label> m_label;
    bool m_enabled { false };
    // The refresh's timer and the loop it runs on, while it runs.
    std::weak_ptr<platform::RunLoop> m_refreshLoop;
    platform::RunLoop::SourceId m_refreshTimer { 0 };
};
