#pragma once

// ClipboardGtk: keeps a pasteboard and the desktop clipboard the same while the window
// runs. What the application puts on the pasteboard goes to the clipboard (text as text,
// an address as a URI list and text, a picture as an image); what another program puts on
// the clipboard is read into the pasteboard as soon as it changes (a URI list as an
// address, an image as a picture, text as text). Content of a kind the pasteboard does not
// know is ignored: the pasteboard is left empty rather than holding stale text.

#include <memory>

namespace platform {
class Pasteboard;
}

namespace platform::gtk {

class ClipboardGtk {
public:
    explicit ClipboardGtk(Pasteboard& pasteboard);
    ~ClipboardGtk();
    ClipboardGtk(const ClipboardGtk&) = delete;
    ClipboardGtk& operator=(const ClipboardGtk&) = delete;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}
