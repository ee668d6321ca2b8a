/*
 * Defines a GtkWidget subclass that draws tiles, plus TileLayerWidget, the C++ owner that feeds
 * it. takeTiles stores new pixels and places in the widget's LayerState, drops the changed tiles'
 * render nodes and queues a redraw. At the next snapshot, each tile with pixels but no node gets
 * one, and all kept nodes are appended. The nodes are textures, or cairo nodes under GTK's cairo
 * renderer; when the renderer kind changes, every node is dropped and rebuilt. The pixels are lent
 * to GTK and cairo without copying: each holds a heap copy of the shared pointer, which its
 * release callback deletes.
 */
#include "platform/gtk/TileLayerWidget.h"

#include "platform/graphics/BitmapImage.h"

#include <memory>

namespace platform::gtk {

namespace {

// One tile as GTK draws it. The render node is made from the pixels the first time the
// layer is drawn after they change, and kept for the frames after.
struct TileNode {
    // Widget units: the tile's pixel rectangle divided by the scale factor.
    graphene_rect_t place;
    std::shared_ptr<const BitmapImage> pixels;
    // An owned reference, or null when the next snapshot must build it.
    GskRenderNode* node { nullptr };

    void drop()
    {
        if (node)
            gsk_render_node_unref(node);
        node = nullptr;
    }
};

struct LayerState {
    std::vector<TileNode> tiles;
    std::function<void()> snapshotObserver;
    // Which kind of node the kept ones are: the software renderer paints a picture straight
    // from our pixels, where a texture would be converted afresh every frame it shows.
    bool cairoNodes { false };

    // TileNode has no destructor, so each node is released here before the list is emptied.
    void clear()
    {
        for (auto& tile : tiles)
            tile.drop();
        tiles.clear();
    }
    ~LayerState() { clear(); }
};

// Release callback for a heap-allocated pointer given to C code; deleting it drops the reference
// it holds.
template<typename Pointer>
void deleteKept(gpointer data)
{
    delete static_cast<Pointer*>(data);
}

// The tile's pixels lent to a texture without a copy: the bytes keep the picture alive.
GskRenderNode* textureNode(const TileNode& tile)
{
    const auto& pixels = *tile.pixels;
    const auto& bytes = pixels.argb32();
    GBytes* wrapped = g_bytes_new_with_free_func(
        bytes.data(), bytes.size(), deleteKept<std::shared_ptr<const BitmapImage>>, new std::shared_ptr<const BitmapImage>(tile.pixels));
    // Premultiplied ARGB in native byte order is GDK's default memory format.
    GdkTexture* texture
        = gdk_memory_texture_new(pixels.width(), pixels.height(), GDK_MEMORY_DEFAULT, wrapped, std::size_t(pixels.width()) * 4);
    // The texture keeps its own reference to the bytes. When the last reference goes, deleteKept
    // releases the tile's pixels.
    g_bytes_unref(wrapped);
    GskRenderNode* node = gsk_texture_node_new(texture, &tile.place);
    g_object_unref(texture);
    return node;
}

// The tile's pixels painted one to one into the node's picture, without a copy: the
// surface keeps the picture alive.
GskRenderNode* pictureNode(const TileNode& tile)
{
    const auto& pixels = *tile.pixels;
    // Cairo identifies user data by the key's address alone, so one static key serves every
    // surface.
    static cairo_user_data_key_t keepKey;
    // Cairo only reads the pixels it is lent.
    auto* data = const_cast<unsigned char*>(pixels.argb32().data());
    cairo_surface_t* surface
        = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, pixels.width(), pixels.height(), pixels.width() * 4);
    // The copied shared pointer keeps the pixels as long as the surface lives; cairo deletes it
    // when the surface is destroyed.
    cairo_surface_set_user_data(
        surface, &keepKey, new std::shared_ptr<const BitmapImage>(tile.pixels), deleteKept<std::shared_ptr<const BitmapImage>>);
    GskRenderNode* node = gsk_cairo_node_new(&tile.place);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    cairo_translate(cr, tile.place.origin.x, tile.place.origin.y);
    // Fits the picture to the tile's place: a 512-pixel-wide tile at scale factor 2 has a 256-unit
    // place, so x is scaled by 0.5. Nearest filtering keeps that one-to-one mapping sharp.
    cairo_scale(cr, tile.place.size.width / pixels.width(), tile.place.size.height / pixels.height());
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return node;
}

}

}

extern "C" {

struct TelloraTileLayer {
    GtkWidget parent_instance;
    // Created in init and deleted in finalize; the handlers and TileLayerWidget reach the tiles
    // only through it.
    platform::gtk::LayerState* state;
};

struct TelloraTileLayerClass {
    GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(TelloraTileLayer, tellora_tile_layer, GTK_TYPE_WIDGET)

static void tellora_tile_layer_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    auto* state = reinterpret_cast<TelloraTileLayer*>(widget)->state;
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    // A widget not yet in a native, or under any other renderer, gets texture nodes.
    const bool cairoNodes = renderer && GSK_IS_CAIRO_RENDERER(renderer);
    if (cairoNodes != state->cairoNodes) {
        for (auto& tile : state->tiles)
            tile.drop();
        state->cairoNodes = cairoNodes;
    }
    for (auto& tile : state->tiles) {
        // Entries made by the resize but never given pixels draw nothing.
        if (!tile.pixels)
            continue;
        if (!tile.node)
            tile.node = cairoNodes ? platform::gtk::pictureNode(tile) : platform::gtk::textureNode(tile);
        gtk_snapshot_append_node(snapshot, tile.node);
    }
    if (state->snapshotObserver)
        state->snapshotObserver();
}

static void tellora_tile_layer_finalize(GObject* object)
{
    // The tile nodes are released with the state, before the parent class finalizes the widget.
    delete reinterpret_cast<TelloraTileLayer*>(object)->state;
    G_OBJECT_CLASS(tellora_tile_layer_parent_class)->finalize(object);
}

static void tellora_tile_layer_class_init(TelloraTileLayerClass* layerClass)
{
    GTK_WIDGET_CLASS(layerClass)->snapshot = tellora_tile_layer_snapshot;
    G_OBJECT_CLASS(layerClass)->finalize = tellora_tile_layer_finalize;
    // The presentation role keeps assistive technologies from treating the tiles as content.
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(layerClass), GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

static void tellora_tile_layer_init(TelloraTileLayer* layer)
{
    layer->state = new platform::gtk::LayerState;
    gtk_widget_set_can_target(GTK_WIDGET(layer), FALSE);
    gtk_widget_set_can_focus(GTK_WIDGET(layer), FALSE);
}
}

namespace platform::gtk {

// Sinking the floating reference keeps the widget alive across removal from a parent until the
// destructor's unref.
TileLayerWidget::TileLayerWidget() : m_widget(GTK_WIDGET(g_object_ref_sink(g_object_new(tellora_tile_layer_get_type(), nullptr))))
{
}

TileLayerWidget::~TileLayerWidget()
{
    // A GtkFixed child is removed through gtk_fixed_remove; any other parent is left by
    // unparenting.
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
    // When the tile count changes, or everything is passed, the list is rebuilt. Otherwise the
    // other entries keep their nodes: with three tiles and repainted {1}, only tile 1 is rebuilt.
    if (everything || state->tiles.size() != tiles.size()) {
        state->clear();
        state->tiles.resize(tiles.size());
    }
    auto take = [&](std::size_t index) {
        const auto& tile = tiles[index];
        auto& shown = state->tiles[index];
        shown.drop();
        shown.pixels = tile.pixels;
        // Tile pixels become widget units: x = 512 at pixelsPerUnit 2 is placed at 256.
        shown.place = GRAPHENE_RECT_INIT(float(tile.x / pixelsPerUnit), float(tile.y / pixelsPerUnit), float(tile.width / pixelsPerUnit),
            float(tile.height / pixelsPerUnit));
    };
    if (everything) {
        for (std::size_t i = 0; i < tiles.size(); ++i)
            take(i);
    } else {
        for (std::size_t index : repainted) {
            // Indices outside the new list are ignored.
            if (index < tiles.size())
                take(index);
        }
    }
    // With nothing taken, no redraw is queued.
    if (everything || !repainted.empty())
        gtk_widget_queue_draw(m_widget);
}

void TileLayerWidget::setSnapshotObserver(std::function<void()> observer)
{
    reinterpret_cast<TelloraTileLayer*>(m_widget)->state->snapshotObserver = std::move(observer);
}

}
