#pragma once

// Private to the desktop backend: the views an action sheet holds under its title and
// buttons (a backdrop picture), painted in a drawing area that lies under the sheet's
// widgets in its popover. A view with a flexible width or height takes the sheet's width
// or height; the others keep their frames.

#include <gtk/gtk.h>

#include <memory>

namespace platform {
class ActionSheet;
}

namespace platform::gtk {

// A new drawing area (floating reference) that paints the sheet's views while it lives.
GtkWidget* makeSheetBackdrop(std::weak_ptr<ActionSheet> sheet);

}
