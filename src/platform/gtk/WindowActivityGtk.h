#pragma once

// WindowActivityGtk: while it lives, a desktop window that stops being the active window or
// is hidden, and one that is hidden or minimised and later shown or restored, is told to
// the application (WindowActivity.h), on a later turn of the main run loop.

#include <memory>

namespace platform::gtk {

class WindowActivityGtk {
public:
    // `nativeWindow` is the GtkWindow; it must outlive this object.
    explicit WindowActivityGtk(void* nativeWindow);
    ~WindowActivityGtk();
    WindowActivityGtk(const WindowActivityGtk&) = delete;
    WindowActivityGtk& operator=(const WindowActivityGtk&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
