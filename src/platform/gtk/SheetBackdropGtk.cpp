/*
 * Paints an action sheet's subviews into a GTK drawing area. The area's draw function, set up by
 * makeSheetBackdrop, holds the sheet only weakly and calls paintSheetViews with the area's scale
 * factor. paintSheetViews lays each view out against the area's size and renders the views into a
 * bitmap. It then copies that bitmap row by row into a cairo image surface and paints it at
 * 1/scale, back in widget units.
 */
#include "platform/gtk/SheetBackdropGtk.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/View.h"

#include <cstring>

namespace platform::gtk {

namespace {

// Along each axis the mask marks as flexible, the view is pinned to the sheet's edge and given the
// sheet's full extent; a rigid axis keeps its origin and size. setFrame runs only on a change, so
// repainting an unchanged sheet lays nothing out again.
void layOutUnderSheet(View& view, Size sheet)
{
    Rect frame = view.frame();
    if (view.autoresizingMask() & AutoresizingFlexibleWidth) {
        frame.origin.x = 0;
        frame.size.width = sheet.width;
    }
    if (view.autoresizingMask() & AutoresizingFlexibleHeight) {
        frame.origin.y = 0;
        frame.size.height = sheet.height;
    }
    if (frame != view.frame())
        view.setFrame(frame);
}

void paintSheetViews(ActionSheet& sheet, cairo_t* cairo, int width, int height, int scale)
{
    const Size size { double(width), double(height) };
    auto context = BitmapContext::createForImage(size, false, scale);
    if (!context)
        return;
    for (const auto& view : sheet.subviews()) {
        layOutUnderSheet(*view, size);
        context->saveState();
        // Each view renders in its own coordinates: translating by its frame's origin places it in
        // the sheet, and save/restore keeps that offset from reaching the next view.
        context->translate(view->frame().minX(), view->frame().minY());
        ViewRenderer::renderInContext(*view, *context);
        context->restoreState();
    }
    auto pixels = context->makeImage();
    if (!pixels)
        return;
    // Premultiplied ARGB words in native order are cairo's ARGB32 format as they stand.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels->width(), pixels->height());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        // Cairo requires a flush before its pixel data is written directly and mark_dirty after,
        // or it may keep using stale cached contents.
        cairo_surface_flush(surface);
        unsigned char* target = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // Cairo's stride may be wider than width * 4 for alignment, so rows are copied one at a
        // time rather than in one block.
        const std::size_t rowBytes = std::size_t(pixels->width()) * 4;
        for (int row = 0; row < pixels->height(); ++row)
            std::memcpy(target + std::size_t(row) * std::size_t(stride), pixels->argb32().data() + std::size_t(row) * rowBytes, rowBytes);
        cairo_surface_mark_dirty(surface);
        cairo_save(cairo);
        // The bitmap is painted at 1/scale, so at scale 2 each bitmap pixel covers half a widget
        // unit.
        cairo_scale(cairo, 1.0 / scale, 1.0 / scale);
        cairo_set_source_surface(cairo, surface, 0, 0);
        cairo_paint(cairo);
        cairo_restore(cairo);
    }
    // Reached whether or not creation succeeded: a failed cairo_image_surface_create still returns
    // an error surface that must be destroyed.
    cairo_surface_destroy(surface);
}

}

GtkWidget* makeSheetBackdrop(std::weak_ptr<ActionSheet> sheet)
{
    GtkWidget* area = gtk_drawing_area_new();
    // Takes no pointer input, so presses reach the sheet's widgets rather than the backdrop.
    gtk_widget_set_can_target(area, FALSE);
    // The area owns its draw function, so the function never outlives the pointer.
    setDrawFunction(GTK_DRAWING_AREA(area), [area, sheet = std::move(sheet)](cairo_t* cairo, int width, int height) {
        // Once the sheet is gone, or while the area has no size, the frame is left unpainted.
        if (auto shown = sheet.lock(); shown && width > 0 && height > 0)
            paintSheetViews(*shown, cairo, width, height, gtk_widget_get_scale_factor(area));
    });
    return area;
}

}
