#pragma once

// MemoryWarningGtk: while it lives, the desktop's low-memory warnings (GLib's memory
// monitor) reach the application as memory warnings, on a later turn of the main run loop,
// so the application lets go of what it can make again.

#include <memory>

namespace platform::gtk {

class MemoryWarningGtk {
public:
    MemoryWarningGtk();
    ~MemoryWarningGtk();
    MemoryWarningGtk(const MemoryWarningGtk&) = delete;
    MemoryWarningGtk& operator=(const MemoryWarningGtk&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
