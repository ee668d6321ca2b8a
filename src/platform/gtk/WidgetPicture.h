#pragma once

// Private to the desktop backend's sources: the picture of a widget as the window last drew
// it, made by the window's own renderer. Nothing is asked of whatever draws into the widget
// (a web page's process, say), so a busy page costs the picture nothing.

#include <gtk/gtk.h>

#include <memory>

namespace platform {
class Image;
}

namespace platform::gtk {

// The part `area` (in the widget's points) of the widget's picture at `scale` pixels to the
// point; null for a widget that is not in a window or has nothing drawn.
std::shared_ptr<Image> widgetPicture(GtkWidget* widget, const graphene_rect_t& area, int scale = 1);

}
