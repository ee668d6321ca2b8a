#include "platform/gtk/PopoverPlacement.h"

#include <cmath>
#include <cstring>

namespace platform::gtk {

namespace {

// The popover's framed box: its "contents" child; the arrow and the shadow lie outside it.
GtkWidget* framedBox(GtkWidget* popover)
{
    for (GtkWidget* child = gtk_widget_get_first_child(popover); child; child = gtk_widget_get_next_sibling(child)) {
        if (std::strcmp(gtk_widget_get_css_name(child), "contents") == 0)
            return child;
    }
    return popover;
}

// Where the widget's origin lies on its window's surface.
std::optional<Point> originOnSurface(GtkWidget* widget)
{
    GtkNative* native = gtk_widget_get_native(widget);
    if (!native)
        return std::nullopt;
    const graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t origin;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &zero, &origin))
        return std::nullopt;
    double x = 0, y = 0;
    gtk_native_get_surface_transform(native, &x, &y);
    return Point { origin.x + x, origin.y + y };
}

// How far the span [low, high] must move to lie in [areaLow, areaHigh]; a span longer
// than the area keeps its start in it.
double shiftInto(double low, double high, double areaLow, double areaHigh)
{
    if (low < areaLow || high - low > areaHigh - areaLow)
        return areaLow - low;
    if (high > areaHigh)
        return areaHigh - high;
    return 0;
}

int wholePoints(double shift)
{
    return int(shift > 0 ? std::ceil(shift) : std::floor(shift));
}

}

std::optional<Rect> popoverBox(GtkWidget* popover, GtkWidget* widget)
{
    if (!GTK_IS_POPOVER(popover) || !gtk_widget_get_mapped(popover))
        return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover));
    if (!surface || !GDK_IS_POPUP(surface))
        return std::nullopt;
    GtkWidget* frame = framedBox(popover);
    graphene_rect_t inPopover;
    if (!gtk_widget_compute_bounds(frame, popover, &inPopover))
        return std::nullopt;
    // Just after it opens the box has not been laid out yet and is smaller than what it
    // holds: it has no place to tell until then.
    int leastWidth = 0, leastHeight = 0;
    gtk_widget_measure(frame, GTK_ORIENTATION_HORIZONTAL, -1, &leastWidth, nullptr, nullptr, nullptr);
    gtk_widget_measure(frame, GTK_ORIENTATION_VERTICAL, -1, &leastHeight, nullptr, nullptr, nullptr);
    if (inPopover.size.width < leastWidth - 0.5 || inPopover.size.height < leastHeight - 0.5)
        return std::nullopt;
    auto origin = originOnSurface(widget);
    if (!origin)
        return std::nullopt;
    // The popup's surface lies relative to its parent's, the window's surface.
    double surfaceX = 0, surfaceY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(popover), &surfaceX, &surfaceY);
    const double x = gdk_popup_get_position_x(GDK_POPUP(surface)) + surfaceX + inPopover.origin.x;
    const double y = gdk_popup_get_position_y(GDK_POPUP(surface)) + surfaceY + inPopover.origin.y;
    return Rect(x - origin->x, y - origin->y, inPopover.size.width, inPopover.size.height);
}

Rect windowAreaOf(GtkWidget* widget)
{
    const Rect own(0, 0, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
    GtkRoot* root = gtk_widget_get_root(widget);
    graphene_rect_t window;
    if (!root || !gtk_widget_compute_bounds(GTK_WIDGET(root), widget, &window))
        return own;
    return own.intersection(Rect(window.origin.x, window.origin.y, window.size.width, window.size.height));
}

namespace {

// Moves the popover inside once its box is laid out; false until then.
bool moveInside(GtkPopover* popover, GtkWidget* widget)
{
    auto box = popoverBox(GTK_WIDGET(popover), widget);
    if (!box)
        return false;
    const Rect area = windowAreaOf(widget);
    const int dx = wholePoints(shiftInto(box->minX(), box->maxX(), area.minX(), area.maxX()));
    const int dy = wholePoints(shiftInto(box->minY(), box->maxY(), area.minY(), area.maxY()));
    if (dx == 0 && dy == 0)
        return true;
    int x = 0, y = 0;
    gtk_popover_get_offset(popover, &x, &y);
    gtk_popover_set_offset(popover, x + dx, y + dy);
    gtk_popover_present(popover);
    return true;
}

}

void keepPopoverInsideTheWindow(GtkPopover* popover, GtkWidget* widget)
{
    if (moveInside(popover, widget))
        return;
    // Not laid out yet: at the first frame that has laid it out, a few frames at most. The
    // popover holds the widget it opens over (its parent), so the widget outlives the wait.
    struct Wait {
        GtkWidget* over;
        int framesLeft;
    };
    gtk_widget_add_tick_callback(
        GTK_WIDGET(popover),
        [](GtkWidget* shown, GdkFrameClock*, gpointer data) -> gboolean {
            auto& wait = *static_cast<Wait*>(data);
            if (moveInside(GTK_POPOVER(shown), wait.over) || --wait.framesLeft <= 0)
                return G_SOURCE_REMOVE;
            return G_SOURCE_CONTINUE;
        },
        new Wait { widget, 10 }, [](gpointer data) { delete static_cast<Wait*>(data); });
}

}
