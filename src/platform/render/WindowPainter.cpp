#include "platform/render/WindowPainter.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

bool isTransparent(const std::vector<std::uint8_t>& bytes)
{
    // Premultiplied: a pixel with no alpha is all zero.
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

bool isTransparent(const BitmapImage& pixels)
{
    return isTransparent(pixels.argb32());
}

// One tile's pixels cut out of a whole layer's picture; null when they are all clear.
std::shared_ptr<const BitmapImage> cut(const BitmapImage& whole, const WindowPainter::Tile& tile)
{
    std::vector<std::uint8_t> pixels(std::size_t(tile.width) * std::size_t(tile.height) * 4);
    const auto& source = whole.argb32();
    const std::size_t rowBytes = std::size_t(tile.width) * 4;
    for (int row = 0; row < tile.height; ++row) {
        const std::size_t from = (std::size_t(tile.y + row) * std::size_t(whole.width()) + std::size_t(tile.x)) * 4;
        std::copy(source.begin() + std::ptrdiff_t(from), source.begin() + std::ptrdiff_t(from + rowBytes),
            pixels.begin() + std::ptrdiff_t(std::size_t(row) * rowBytes));
    }
    if (isTransparent(pixels))
        return nullptr;
    return BitmapImage::fromARGB32(tile.width, tile.height, PixelFormat {}, std::move(pixels));
}

}

void WindowPainter::paintTile(View& root, std::size_t layer, Tile& tile)
{
    ++m_tilesPainted;
    const Rect area(tile.x / m_scale, tile.y / m_scale, tile.width / m_scale, tile.height / m_scale);
    auto context = BitmapContext::createForImage(area.size, false, m_scale);
    if (!context) {
        tile.pixels.reset();
        return;
    }
    context->translate(-area.minX(), -area.minY());
    auto plan = m_tracker.planFor(layer, area);
    ViewRenderer::renderInContext(root, *context, plan.get());
    auto pixels = context->makeImage();
    if (pixels && isTransparent(*pixels))
        pixels.reset();
    tile.pixels = std::move(pixels);
}

WindowPainter::Update WindowPainter::update(View& root, double scale, const RepaintTracker::NativePredicate& isNative)
{
    root.layoutIfNeeded();
    const Size size = root.bounds().size;
    const int width = std::max(0, int(std::ceil(size.width * scale - 1e-9)));
    const int height = std::max(0, int(std::ceil(size.height * scale - 1e-9)));
    auto changes = m_tracker.update(root, isNative);

    Update update;
    update.everything = changes.layersChanged || width != m_pixelWidth || height != m_pixelHeight || scale != m_scale;
    m_pixelWidth = width;
    m_pixelHeight = height;
    m_scale = scale;
    const std::size_t layers = m_tracker.layerCount();
    update.repainted.resize(layers);

    const int columns = (width + kTileSize - 1) / kTileSize;
    const int rows = (height + kTileSize - 1) / kTileSize;
    if (update.everything) {
        // Each layer painted whole in one pass, then cut into its tiles.
        m_layers.assign(layers, {});
        for (std::size_t layer = 0; layer < layers; ++layer) {
            std::shared_ptr<const BitmapImage> whole;
            if (width > 0 && height > 0) {
                if (auto context = BitmapContext::createForImage(size, false, scale)) {
                    auto plan = m_tracker.planFor(layer, root.bounds().offsetBy(-root.bounds().minX(), -root.bounds().minY()));
                    ViewRenderer::renderInContext(root, *context, plan.get());
                    whole = context->makeImage();
                }
            }
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    Tile tile;
                    tile.x = column * kTileSize;
                    tile.y = row * kTileSize;
                    tile.width = std::min(kTileSize, width - tile.x);
                    tile.height = std::min(kTileSize, height - tile.y);
                    ++m_tilesPainted;
                    if (whole && whole->width() >= tile.x + tile.width && whole->height() >= tile.y + tile.height)
                        tile.pixels = cut(*whole, tile);
                    update.repainted[layer].push_back(m_layers[layer].size());
                    m_layers[layer].push_back(std::move(tile));
                }
            }
        }
        return update;
    }

    for (std::size_t layer = 0; layer < layers && layer < changes.dirty.size(); ++layer) {
        std::vector<bool> dirty(std::size_t(columns) * std::size_t(rows), false);
        for (const Rect& box : changes.dirty[layer]) {
            const Rect pixels(box.minX() * scale, box.minY() * scale, box.width() * scale, box.height() * scale);
            const int firstColumn = std::max(0, int(std::floor(pixels.minX() / kTileSize)));
            const int lastColumn = std::min(columns - 1, int(std::floor((pixels.maxX() - 1e-6) / kTileSize)));
            const int firstRow = std::max(0, int(std::floor(pixels.minY() / kTileSize)));
            const int lastRow = std::min(rows - 1, int(std::floor((pixels.maxY() - 1e-6) / kTileSize)));
            for (int row = firstRow; row <= lastRow; ++row) {
                for (int column = firstColumn; column <= lastColumn; ++column)
                    dirty[std::size_t(row) * std::size_t(columns) + std::size_t(column)] = true;
            }
        }
        for (std::size_t index = 0; index < dirty.size(); ++index) {
            if (!dirty[index])
                continue;
            paintTile(root, layer, m_layers[layer][index]);
            update.repainted[layer].push_back(index);
        }
    }
    return update;
}

}
