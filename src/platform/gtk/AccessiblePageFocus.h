#pragma once

// Private to the desktop backend: a page hands the keyboard back to the window. The engine
// keeps the focus inside a page when Tab goes past the page's last focusable element (or
// Shift+Tab before its first), so a keyboard alone could never leave it. A document script
// in every page (in the views' own world, out of the page's reach) notices that Tab, keeps
// the engine from wrapping round, and tells the view; the window's accessible tree then
// moves the keyboard to the control after (or before) the page.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace platform::gtk {

// The document script every page runs.
const char* pageFocusScript();

// Whether `message` (from a page's script) was the page handing the keyboard on; if so,
// the handler of the page's window has it.
bool takePageFocusMessage(GtkWidget* page, const std::string& message);

// Who moves the keyboard on from a page of `window` (its accessible tree); an empty one to
// stop.
using PageTabbedOut = std::function<void(GtkWidget* page, bool backwards)>;
void setPageTabbedOutHandler(GtkWindow* window, PageTabbedOut handler);

}
