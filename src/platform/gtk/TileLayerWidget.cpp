#include "platform/gtk/TileLayerWidget.h"

#include "platform/graphics/BitmapImage.h"

#include <memory>

namespace platform::gtk {

namespace {

struct TileTexture {
    graphene_rect_t place;
    GdkTexture* texture { nullptr };
};

struct LayerState {
    std::vector<TileTexture> tiles;
    std::function<void()> snapshotObserver;

    void clear()
    {
        for (auto& tile : tiles) {
            if (tile.texture)
                g_object_unref(tile.texture);
        }
        tiles.clear();
    }
    ~LayerState() { clear(); }
};

// The tile's pixels lent to a texture without a copy: the bytes keep the picture alive.
GdkTexture* textureFor(const std::shared_ptr<const BitmapImage>& pixels)
{
    auto* keep = new std::shared_ptr<const BitmapImage>(pixels);
    const auto& bytes = pixels->argb32();
    GBytes* wrapped = g_bytes_new_with_free_func(
        bytes.data(), bytes.size(), [](gpointer data) { delete static_cast<std::shared_ptr<const BitmapImage>*>(data); }, keep);
    // Premultiplied ARGB in native byte order is GDK's default memory format.
    GdkTexture* texture
        = gdk_memory_texture_new(pixels->width(), pixels->height(), GDK_MEMORY_DEFAULT, wrapped, std::size_t(pixels->width()) * 4);
    g_bytes_unref(wrapped);
    return texture;
}

}

}

extern "C" {

struct TelloraTileLayer {
    GtkWidget parent_instance;
    platform::gtk::LayerState* state;
};

struct TelloraTileLayerClass {
    GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(TelloraTileLayer, tellora_tile_layer, GTK_TYPE_WIDGET)

static void tellora_tile_layer_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    auto* state = reinterpret_cast<TelloraTileLayer*>(widget)->state;
    for (const auto& tile : state->tiles) {
        if (tile.texture)
            gtk_snapshot_append_texture(snapshot, tile.texture, &tile.place);
    }
    if (state->snapshotObserver)
        state->snapshotObserver();
}

static void tellora_tile_layer_finalize(GObject* object)
{
    delete reinterpret_cast<TelloraTileLayer*>(object)->state;
    G_OBJECT_CLASS(tellora_tile_layer_parent_class)->finalize(object);
}

static void tellora_tile_layer_class_init(TelloraTileLayerClass* layerClass)
{
    GTK_WIDGET_CLASS(layerClass)->snapshot = tellora_tile_layer_snapshot;
    G_OBJECT_CLASS(layerClass)->finalize = tellora_tile_layer_finalize;
}

static void tellora_tile_layer_init(TelloraTileLayer* layer)
{
    layer->state = new platform::gtk::LayerState;
    gtk_widget_set_can_target(GTK_WIDGET(layer), FALSE);
    gtk_widget_set_can_focus(GTK_WIDGET(layer), FALSE);
}
}

namespace platform::gtk {

TileLayerWidget::TileLayerWidget() : m_widget(GTK_WIDGET(g_object_ref_sink(g_object_new(tellora_tile_layer_get_type(), nullptr))))
{
}

TileLayerWidget::~TileLayerWidget()
{
    if (auto* parent = gtk_widget_get_parent(m_widget)) {
        if (GTK_IS_FIXED(parent))
            gtk_fixed_remove(GTK_FIXED(parent), m_widget);
        else
            gtk_widget_unparent(m_widget);
    }
    g_object_unref(m_widget);
}

void TileLayerWidget::takeTiles(
    const std::vector<WindowPainter::Tile>& tiles, const std::vector<std::size_t>& repainted, bool everything, double pixelsPerUnit)
{
    auto* state = reinterpret_cast<TelloraTileLayer*>(m_widget)->state;
    if (everything || state->tiles.size() != tiles.size()) {
        state->clear();
        state->tiles.resize(tiles.size());
    }
    auto take = [&](std::size_t index) {
        const auto& tile = tiles[index];
        auto& shown = state->tiles[index];
        if (shown.texture)
            g_object_unref(shown.texture);
        shown.texture = tile.pixels ? textureFor(tile.pixels) : nullptr;
        shown.place = GRAPHENE_RECT_INIT(float(tile.x / pixelsPerUnit), float(tile.y / pixelsPerUnit), float(tile.width / pixelsPerUnit),
            float(tile.height / pixelsPerUnit));
    };
    if (everything) {
        for (std::size_t i = 0; i < tiles.size(); ++i)
            take(i);
    } else {
        for (std::size_t index : repainted) {
            if (index < tiles.size())
                take(index);
        }
    }
    if (everything || !repainted.empty())
        gtk_widget_queue_draw(m_widget);
}

void TileLayerWidget::setSnapshotObserver(std::function<void()> observer)
{
    reinterpret_cast<TelloraTileLayer*>(m_widget)->state->snapshotObserver = std::move(observer);
}

}
