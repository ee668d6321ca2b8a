/*
 * Shows free memory in KiB on a bound label, refreshed by one repeating timer on the run loop
 * where start first ran. The label only shows once start is called, and the destructor removes the
 * timer.
 */
#include "mainscreen/MemoryMonitor.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Format.h"
#include "platform/ui/Label.h"

namespace {
constexpr double kMemoryRefreshInterval = 3.0;
}

MemoryMonitor::MemoryMonitor() = default;

MemoryMonitor::~MemoryMonitor()
{
    // The refresh ends with the monitor.
    if (auto loop = m_refreshLoop.lock())
        loop->removeTimer(m_refreshTimer);
}

void MemoryMonitor::start()
{
    // A live loop means the timer already runs, so repeated starts never add a second timer.
    if (!m_refreshLoop.lock()) {
        auto loop = platform::RunLoop::current();
        m_refreshLoop = loop;
        // The timer captures this raw pointer, and only the destructor's removal stops it from
        // firing after the monitor goes.
        m_refreshTimer = loop->addTimer(kMemoryRefreshInterval, platform::RunLoop::Repeats::Yes, [this] { refresh(); });
    }
    m_enabled = true;
    if (m_label)
        m_label->setHidden(false);
}

bool MemoryMonitor::isLabelShown() const
{
    return m_label && !m_label->isHidden();
}

void MemoryMonitor::refresh()
{
    // Nothing shows until a label is bound through outletsForBinding.
    if (m_label)
        m_label->setText(platform::format("%d", static_cast<int>(memoryAvailable())));
}

unsigned MemoryMonitor::memoryAvailable()
{
    auto free = platform::DeviceInfo::freeMemoryKiB();
    if (!free)
        return 0;
    // Clamps to 32 bits: a value above 0xffffffff reads as 0xffffffff rather than wrapping.
    return *free > 0xffffffffu ? 0xffffffffu : static_cast<unsigned>(*free);
}
