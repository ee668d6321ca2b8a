#pragma once

// Private to the desktop backend: where a popover over the window lies, and keeping it
// there. GTK keeps a popover on the monitor only, so one opened near the window's edge
// may hang past it; a popover pushed back inside keeps its arrow on its place.

#include "platform/graphics/Geometry.h"

#include <gtk/gtk.h>

#include <optional>

namespace platform::gtk {

// The box a person sees of a shown popover (its frame, without shadow or arrow), in the
// coordinates of `widget` (a widget of the window the popover opens over); nothing while
// the popover is not shown.
std::optional<Rect> popoverBox(GtkWidget* popover, GtkWidget* widget);

// The part of `widget` that its window shows, in `widget`'s coordinates.
Rect windowAreaOf(GtkWidget* widget);

// Moves a shown popover by the least that puts its box inside the window that `widget`
// lies in (or as much of it as fits).
void keepPopoverInsideTheWindow(GtkPopover* popover, GtkWidget* widget);

}
