#include "platform/render/WindowPainter.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

namespace {

// What a tile's pixels show of the layers below: premultiplied native-order ARGB, so a
// clear pixel is all zero and an opaque one has its top byte full.
struct Coverage {
    bool clear { true };
    bool opaque { true };
};

Coverage coverageOf(const std::uint8_t* row, std::size_t pixels, Coverage so)
{
    std::uint32_t any = 0;
    std::uint32_t all = 0xFFFFFFFFu;
    for (std::size_t at = 0; at < pixels; ++at) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + at * 4, 4);
        any |= pixel;
        all &= pixel;
    }
    return { so.clear && any == 0, so.opaque && (all >> 24) == 0xFF };
}

// One tile's pixels cut out of a whole layer's raster (null when they are all clear), and
// whether they are all opaque. Most tiles of the layers over a page are clear: they are
// found so without a copy.
std::pair<std::shared_ptr<const BitmapImage>, bool> cut(const std::uint8_t* raster, std::size_t stride, const WindowPainter::Tile& tile)
{
    const std::size_t rowBytes = std::size_t(tile.width) * 4;
    auto row = [&](int index) { return raster + std::size_t(tile.y + index) * stride + std::size_t(tile.x) * 4; };
    Coverage coverage;
    for (int index = 0; index < tile.height; ++index)
        coverage = coverageOf(row(index), std::size_t(tile.width), coverage);
    if (coverage.clear)
        return { nullptr, false };
    std::vector<std::uint8_t> pixels;
    pixels.reserve(rowBytes * std::size_t(tile.height));
    for (int index = 0; index < tile.height; ++index)
        pixels.insert(pixels.end(), row(index), row(index) + rowBytes);
    return { BitmapImage::fromARGB32(tile.width, tile.height, PixelFormat {}, std::move(pixels)), coverage.opaque };
}

// Whether these tiles (indices into a grid `columns` wide) are at least half of the tiles
// of the rows and columns they span.
bool fillsMostOfTheirBand(const std::vector<std::size_t>& indices, int columns)
{
    const auto width = std::size_t(columns);
    std::size_t firstRow = SIZE_MAX, lastRow = 0, firstColumn = SIZE_MAX, lastColumn = 0;
    for (std::size_t index : indices) {
        firstRow = std::min(firstRow, index / width);
        lastRow = std::max(lastRow, index / width);
        firstColumn = std::min(firstColumn, index % width);
        lastColumn = std::max(lastColumn, index % width);
    }
    const std::size_t band = (lastRow - firstRow + 1) * (lastColumn - firstColumn + 1);
    return indices.size() * 2 >= band;
}
}

void WindowPainter::paintTile(View& root, std::size_t layer, Tile& tile)
{
    ++m_tilesPainted;
    tile.covered = false;
    tile.opaque = false;
    const Rect area(tile.x / m_scale, tile.y / m_scale, tile.width / m_scale, tile.height / m_scale);
    auto context = BitmapContext::createForImage(area.size, false, m_scale);
    if (!context) {
        tile.pixels.reset();
        return;
    }
    context->translate(-area.minX(), -area.minY());
    auto plan = m_tracker.planFor(layer, area, m_scale, &m_pictures);
    ViewRenderer::renderInContext(root, *context, plan.get());
    auto pixels = context->makeImage();
    if (!pixels) {
        tile.pixels.reset();
        return;
    }
    const auto coverage = coverageOf(pixels->argb32().data(), pixels->argb32().size() / 4, {});
    tile.opaque = coverage.opaque;
    tile.pixels = coverage.clear ? nullptr : std::move(pixels);
}

void WindowPainter::paintTogether(View& root, std::size_t layer, const std::vector<std::size_t>& indices)
{
    auto& tiles = m_layers[layer];
    if (indices.empty())
        return;
    // One raster over the rows and columns these tiles span, not the whole layer: a drag
    // paints again the band its pane crosses, and the pixels outside it would only be
    // cleared and drawn to be thrown away.
    int left = m_pixelWidth, top = m_pixelHeight, right = 0, bottom = 0;
    for (std::size_t index : indices) {
        const Tile& tile = tiles[index];
        left = std::min(left, tile.x);
        top = std::min(top, tile.y);
        right = std::max(right, tile.x + tile.width);
        bottom = std::max(bottom, tile.y + tile.height);
    }
    const Rect area(left / m_scale, top / m_scale, (right - left) / m_scale, (bottom - top) / m_scale);
    // The tiles are cut straight from the raster: a copy of it first would cost as much
    // again in fresh memory.
    auto band = BitmapContext::createForImage(area.size, false, m_scale);
    if (band) {
        band->translate(-area.minX(), -area.minY());
        auto plan = m_tracker.planFor(layer, area, m_scale, &m_pictures);
        ViewRenderer::renderInContext(root, *band, plan.get());
    }
    for (std::size_t index : indices) {
        Tile& tile = tiles[index];
        ++m_tilesPainted;
        tile.covered = false;
        tile.opaque = false;
        tile.pixels.reset();
        Tile inBand = tile;
        inBand.x -= left;
        inBand.y -= top;
        if (band && band->width() >= inBand.x + inBand.width && band->height() >= inBand.y + inBand.height)
            std::tie(tile.pixels, tile.opaque) = cut(band->pixelRows(), band->rowStride(), inBand);
    }
}

void WindowPainter::coverWithOpaquePictures()
{
    const auto& records = m_tracker.records();
    m_pictures.forEachOpaque([&](const View* view, std::uint32_t layer, std::uint64_t localPrint) {
        auto found = records.find(view);
        if (found == records.end() || found->second.localPrint != localPrint || found->second.ownLayer != layer)
            return;
        // The copy lands within half a pixel of the view's place.
        const double edge = 1 / m_scale;
        const Rect area = found->second.plainBounds.insetBy(edge, edge);
        if (area.width() > 0 && area.height() > 0)
            m_tracker.addCover({ found->second.order, layer, area, nullptr });
    });
}

bool WindowPainter::coveredAbove(std::size_t layer, std::size_t index) const
{
    for (std::size_t above = layer + 1; above < m_layers.size(); ++above) {
        // A covered tile above lies under an opaque one higher still.
        if (index < m_layers[above].size() && m_layers[above][index].opaque)
            return true;
    }
    return false;
}

void WindowPainter::resetTiles(std::size_t layers, int columns, int rows)
{
    m_layers.assign(layers, {});
    for (auto& tiles : m_layers) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                Tile tile;
                tile.x = column * kTileSize;
                tile.y = row * kTileSize;
                tile.width = std::min(kTileSize, m_pixelWidth - tile.x);
                tile.height = std::min(kTileSize, m_pixelHeight - tile.y);
                tiles.push_back(std::move(tile));
            }
        }
    }
}

std::vector<bool> WindowPainter::tilesTouched(const std::vector<Rect>& boxes, int columns, int rows) const
{
    std::vector<bool> touched(std::size_t(columns) * std::size_t(rows), false);
    for (const Rect& box : boxes) {
        const Rect pixels(box.minX() * m_scale, box.minY() * m_scale, box.width() * m_scale, box.height() * m_scale);
        const int firstColumn = std::max(0, int(std::floor(pixels.minX() / kTileSize)));
        const int lastColumn = std::min(columns - 1, int(std::floor((pixels.maxX() - 1e-6) / kTileSize)));
        const int firstRow = std::max(0, int(std::floor(pixels.minY() / kTileSize)));
        const int lastRow = std::min(rows - 1, int(std::floor((pixels.maxY() - 1e-6) / kTileSize)));
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column)
                touched[std::size_t(row) * std::size_t(columns) + std::size_t(column)] = true;
        }
    }
    return touched;
}

WindowPainter::Update WindowPainter::update(
    View& root, double scale, const RepaintTracker::NativePredicate& isNative, const RepaintTracker::NativePredicate& isLeftOut)
{
    root.layoutIfNeeded();
    const Size size = root.bounds().size;
    const int width = std::max(0, int(std::ceil(size.width * scale - 1e-9)));
    const int height = std::max(0, int(std::ceil(size.height * scale - 1e-9)));
    auto changes = m_tracker.update(root, isNative, isLeftOut);

    Update update;
    update.everything = changes.layersChanged || width != m_pixelWidth || height != m_pixelHeight || scale != m_scale;
    m_pixelWidth = width;
    m_pixelHeight = height;
    m_scale = scale;
    const std::size_t layers = m_tracker.layerCount();
    update.repainted.resize(layers);

    const int columns = (width + kTileSize - 1) / kTileSize;
    const int rows = (height + kTileSize - 1) / kTileSize;
    const std::size_t count = std::size_t(columns) * std::size_t(rows);
    if (update.everything) {
        resetTiles(layers, columns, rows);
        // Layers are counted anew and pixels may have changed size.
        m_pictures.clear();
    } else {
        m_pictures.prune(m_tracker.records());
        coverWithOpaquePictures();
    }

    // The top layer first: where its tiles are opaque, the layers below need no painting.
    for (std::size_t layer = layers; layer-- > 0;) {
        std::vector<bool> wanted(count, update.everything);
        if (!update.everything && layer < changes.dirty.size())
            wanted = tilesTouched(changes.dirty[layer], columns, rows);
        auto& tiles = m_layers[layer];
        std::vector<std::size_t> painting;
        for (std::size_t index = 0; index < count; ++index) {
            // A covered tile that shows again is painted now, with the change that uncovered it.
            const bool covered = coveredAbove(layer, index);
            if (wanted[index] && covered) {
                tiles[index].covered = true;
                if (update.everything)
                    tiles[index].pixels.reset();
            } else if (wanted[index] || (tiles[index].covered && !covered)) {
                painting.push_back(index);
            }
        }
        if (update.everything) {
            if (!painting.empty())
                paintTogether(root, layer, painting);
            for (std::size_t index = 0; index < count; ++index)
                update.repainted[layer].push_back(index);
            continue;
        }
        // Tiles that fill most of the band they span cost less in one pass over it.
        if (painting.size() > 1 && fillsMostOfTheirBand(painting, columns)) {
            paintTogether(root, layer, painting);
        } else {
            for (std::size_t index : painting)
                paintTile(root, layer, tiles[index]);
        }
        update.repainted[layer] = std::move(painting);
    }
    return update;
}

std::shared_ptr<const BitmapImage> WindowPainter::pictureOf(const Rect& area) const
{
    if (m_scale <= 0 || area.isEmpty())
        return nullptr;
    auto context = BitmapContext::createForImage(area.size, false, m_scale);
    if (!context)
        return nullptr;
    // The layers in their order, each tile where it lies: a tile left stale under an opaque
    // one above is painted over by it.
    for (const auto& layer : m_layers) {
        for (const Tile& tile : layer) {
            if (!tile.pixels)
                continue;
            const Rect place(tile.x / m_scale - area.minX(), tile.y / m_scale - area.minY(), tile.width / m_scale, tile.height / m_scale);
            if (place.intersects(Rect(0, 0, area.width(), area.height())))
                context->drawImage(*tile.pixels, place);
        }
    }
    auto picture = context->makeUIImage();
    return picture ? picture->bitmap() : nullptr;
}

}
