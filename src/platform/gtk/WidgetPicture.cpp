/*
 * Renders a widget's current look to an image: its paintable is recorded into a render node scaled
 * to pixels, the window's own renderer draws the asked part of that node into a texture, and the
 * texture's pixels become a BitmapImage.
 */
#include "platform/gtk/WidgetPicture.h"

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/GObjectSupport.h"

#include <cstdint>
#include <vector>

namespace platform::gtk {

std::shared_ptr<Image> widgetPicture(GtkWidget* widget, const graphene_rect_t& area, int scale)
{
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    // Null when the widget has no size, is in no window with a renderer, or the scale is below
    // one.
    if (width <= 0 || height <= 0 || !renderer || scale < 1)
        return nullptr;
    auto paintable = GObjectPtr<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
    GtkSnapshot* drawing = gtk_snapshot_new();
    // Scaling first makes the node's units pixels, so the viewport below is scaled to match.
    gtk_snapshot_scale(drawing, float(scale), float(scale));
    gdk_paintable_snapshot(paintable.get(), drawing, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(drawing);
    if (!node)
        return nullptr;
    // For example, area (10, 20, 100×50) at scale 2 becomes viewport (20, 40, 200×100).
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(
        area.origin.x * float(scale), area.origin.y * float(scale), area.size.width * float(scale), area.size.height * float(scale));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    if (!texture)
        return nullptr;
    const int pixelWidth = gdk_texture_get_width(texture);
    const int pixelHeight = gdk_texture_get_height(texture);
    std::vector<std::uint8_t> pixels(std::size_t(pixelWidth) * std::size_t(pixelHeight) * 4);
    // The default memory layout is cairo's premultiplied native-endian ARGB.
    gdk_texture_download(texture, pixels.data(), std::size_t(pixelWidth) * 4);
    g_object_unref(texture);
    auto bitmap = BitmapImage::fromARGB32(pixelWidth, pixelHeight, PixelFormat {}, std::move(pixels));
    return bitmap ? Image::withBitmap(std::move(bitmap)) : nullptr;
}

}
