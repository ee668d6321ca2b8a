#pragma once

// WindowPainter: a window's picture kept as layers of square tiles, brought up to date by
// painting again only the tiles that a RepaintTracker reports changed. Layers are split
// at native views (see RepaintTracker); a tile that nothing paints into stays empty, and a
// tile under an opaque tile of a layer above is not painted while it stays hidden. The
// desktop window shows each layer's tiles as textures between its engine widgets; the
// pixels are premultiplied ARGB at `scale` pixels per point. A subtree that only moved is
// copied from a picture of it kept since it first moved (see SubtreePictureCache).

#include "platform/graphics/Geometry.h"
#include "platform/render/RepaintTracker.h"
#include "platform/render/SubtreePictureCache.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class BitmapImage;
class View;

class WindowPainter {
public:
    static constexpr int kTileSize = 128;

    struct Tile {
        // Its place in pixels.
        int x { 0 }, y { 0 }, width { 0 }, height { 0 };
        // Null while nothing is painted there.
        std::shared_ptr<const BitmapImage> pixels;
        // Every pixel of it is opaque: nothing of the layers below shows there.
        bool opaque { false };
        // Left unpainted (its pixels stale or null) while an opaque tile of a layer above
        // covers it; painted as soon as it shows again.
        bool covered { false };
    };

    struct Update {
        // Every tile of every layer was painted again (first paint, new size or scale,
        // native views changed).
        bool everything { false };
        // Per layer, the indices of the tiles painted again.
        std::vector<std::vector<std::size_t>> repainted;
    };

    // Paints what changed in the tree since the last update into a picture of `pixelSize`
    // (the root's bounds at `scale` pixels per point).
    // Views `isLeftOut` answers for are not painted (see RepaintTracker::update).
    Update update(
        View& root, double scale, const RepaintTracker::NativePredicate& isNative, const RepaintTracker::NativePredicate& isLeftOut = {});
    // What the tiles of every layer show of an area (in points), as one picture at the
    // tiles' scale; the engine views' places are left transparent.
    std::shared_ptr<const BitmapImage> pictureOf(const Rect& area) const;

    // The next update paints every tile of every layer again.
    void invalidate() { m_tracker.reset(); }

    const RepaintTracker& tracker() const { return m_tracker; }
    const SubtreePictureCache& pictures() const { return m_pictures; }
    std::size_t layerCount() const { return m_layers.size(); }
    const std::vector<Tile>& tiles(std::size_t layer) const { return m_layers.at(layer); }
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }
    // Tiles painted since the painter was made.
    std::uint64_t tilesPainted() const { return m_tilesPainted; }

private:
    void paintTile(View& root, std::size_t layer, Tile& tile);
    // Paints the part of the layer these tiles span in one pass and cuts them out of it.
    void paintTogether(View& root, std::size_t layer, const std::vector<std::size_t>& indices);
    bool coveredAbove(std::size_t layer, std::size_t index) const;
    // What the opaque pictures of subtrees hide of the views painted before them.
    void coverWithOpaquePictures();
    // Every layer cut again into empty tiles of the current pixel size.
    void resetTiles(std::size_t layers, int columns, int rows);
    // Which tiles of a `columns` wide grid these boxes (in points) touch.
    std::vector<bool> tilesTouched(const std::vector<Rect>& boxes, int columns, int rows) const;

    RepaintTracker m_tracker;
    SubtreePictureCache m_pictures;
    std::vector<std::vector<Tile>> m_layers;
    int m_pixelWidth { 0 };
    int m_pixelHeight { 0 };
    double m_scale { 0 };
    std::uint64_t m_tilesPainted { 0 };
};

}
