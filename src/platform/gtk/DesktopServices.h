#pragma once

// DesktopServices: the desktop's own dialogs and programs behind the services while the
// window runs. Presenting the print controller shows the desktop's print dialog over the
// window and prints the pages on the printer chosen there; an image picker that appears
// shows the desktop's file chooser in the photo library's folder; a mail composer that
// appears hands its message to the person's mail program (keeping the outbox copy), and a
// pop-up says so plainly when no mail program could take it. Undone when destroyed, so
// headless runs and tests keep the services' own behaviour.

#include <functional>
#include <memory>

namespace platform::gtk {

class DesktopServices {
public:
    // `parentWindow` answers the GtkWindow dialogs are placed over (or null).
    explicit DesktopServices(std::function<void*()> parentWindow);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    // The print dialog (a GtkPrintUnixDialog) or file chooser (a GtkFileChooserNative)
    // shown now, or null.
    static void* currentDialog();

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}
