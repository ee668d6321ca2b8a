#pragma once

// Private to the desktop backend: one layer of a window's picture as a GTK widget that
// shows the painter's tiles as render nodes (textures for a GPU renderer, pictures painted
// straight from the tiles' pixels for the software one). A tile that was not painted again
// keeps its node, so GTK redraws only the parts of the window whose tiles changed. The
// widget takes no pointer input: the window decides where input goes.

#include "platform/render/WindowPainter.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace platform::gtk {

class TileLayerWidget {
public:
    TileLayerWidget();
    ~TileLayerWidget();
    TileLayerWidget(const TileLayerWidget&) = delete;
    TileLayerWidget& operator=(const TileLayerWidget&) = delete;

    GtkWidget* widget() const { return m_widget; }

    // Takes the painter's tiles for this layer: all of them when `everything`, otherwise
    // the repainted ones. `pixelsPerUnit` is the widget's scale factor (tile pixels per
    // widget unit).
    void takeTiles(
        const std::vector<WindowPainter::Tile>& tiles, const std::vector<std::size_t>& repainted, bool everything, double pixelsPerUnit);

    // Called each time GTK draws the layer.
    void setSnapshotObserver(std::function<void()> observer);

private:
    GtkWidget* m_widget;
};

}
