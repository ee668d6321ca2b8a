/*
 * Keeps, per view and layer, a bitmap of a subtree drawn at one pixel scale, so a painter can copy
 * it instead of painting the subtree again. draw makes the picture on first use (if allowed and
 * small enough) and then blits it; prune drops pictures whose view's localPrint changed or whose
 * view left the tree, unless its layer was rasterized and the view still lives. lastUse and
 * m_bytes are shared by draw and evictBeyondBudget, which evicts the least recently used pictures
 * once the byte budget is exceeded.
 */
#include "platform/render/SubtreePictureCache.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform {

bool SubtreePictureCache::draw(const View& view, const RepaintTracker::Record& record, std::uint32_t layer, double scale, bool mayMake,
    GraphicsContext& context, const std::function<void(GraphicsContext&)>& paint)
{
    const AffineTransform place = context.currentTransform();
    const Rect extent = record.localExtent;
    // A picture can only be copied when the context just translates: any rotation, scaling or skew
    // would resample its pixels.
    if (place.a != 1 || place.b != 0 || place.c != 0 || place.d != 1 || extent.isEmpty() || !(scale > 0))
        return false;
    const Key key { &view, layer };
    auto found = m_pictures.find(key);
    if (found != m_pictures.end()
        && (found->second.localPrint != record.localPrint || found->second.scale != scale || found->second.owner.expired())) {
        m_bytes -= sizeOf(found->second);
        m_pictures.erase(found);
        found = m_pictures.end();
    }
    if (found == m_pictures.end()) {
        const double pixels = extent.width() * scale * extent.height() * scale;
        // Four bytes per pixel; a picture that alone would take more than half the budget is never
        // made. For example, a 300×200 extent at scale 2 takes 480000 bytes.
        if (!mayMake || pixels * 4 > double(m_budget) / 2)
            return false;
        const double x = (place.tx + extent.minX()) * scale;
        const double y = (place.ty + extent.minY()) * scale;
        Picture picture;
        picture.owner = view.weak_from_this();
        picture.localPrint = record.localPrint;
        picture.scale = scale;
        picture.origin = extent.origin;
        // Drawn at the same part of a pixel as the subtree stands now: this frame shows
        // exactly what a fresh drawing would.
        picture.phase = { x - std::floor(x), y - std::floor(y) };
        // The bitmap is widened by the phase, so the extent still fits after being shifted into
        // place within its first pixel.
        auto into = BitmapContext::createForImage(
            Size { (extent.width() * scale + picture.phase.x) / scale, (extent.height() * scale + picture.phase.y) / scale }, false, scale);
        if (!into)
            return false;
        into->translate(picture.phase.x / scale - extent.minX(), picture.phase.y / scale - extent.minY());
        paint(*into);
        picture.pixels = into->makeImage();
        if (!picture.pixels)
            return false;
        // Opacity is judged only over the view's own bounds, not over the whole extent.
        picture.opaque = opaqueWithin(picture, view.bounds());
        ++m_made;
        m_bytes += sizeOf(picture);
        found = m_pictures.emplace(key, std::move(picture)).first;
    }
    Picture& picture = found->second;
    picture.lastUse = ++m_uses;
    // Recorded on each use, so prune keeps the picture while the view is away only if its layer is
    // rasterized now.
    picture.keptWhileAway = record.rasterized;
    // Whole pixels: the copy keeps every pixel as it was drawn.
    const double left = std::round((place.tx + picture.origin.x) * scale - picture.phase.x);
    const double top = std::round((place.ty + picture.origin.y) * scale - picture.phase.y);
    context.saveState();
    context.setInterpolationQuality(InterpolationQuality::None);
    // For example, with tx 10.3 and scale 2 the phase is 0.6; after a move to tx 15.3, left is
    // round(30.6 − 0.6) = 30, a whole pixel, so no resampling occurs.
    context.drawImage(*picture.pixels,
        Rect(left / scale - place.tx, top / scale - place.ty, picture.pixels->width() / scale, picture.pixels->height() / scale));
    context.restoreState();
    // The picture just used has the latest lastUse, so it is evicted last.
    evictBeyondBudget();
    return true;
}

void SubtreePictureCache::forEachOpaque(const std::function<void(const View*, std::uint32_t layer, std::uint64_t localPrint)>& found) const
{
    for (const auto& [key, picture] : m_pictures) {
        if (picture.opaque)
            found(key.first, key.second, picture.localPrint);
    }
}

bool SubtreePictureCache::opaqueWithin(const Picture& picture, const Rect& bounds)
{
    const BitmapImage& pixels = *picture.pixels;
    const auto column = [&](double x) { return (x - picture.origin.x) * picture.scale + picture.phase.x; };
    const auto row = [&](double y) { return (y - picture.origin.y) * picture.scale + picture.phase.y; };
    // ceil and floor keep only the pixel columns and rows lying wholly inside the bounds. If none
    // remain, the picture counts as not opaque.
    const int left = std::max(0, int(std::ceil(column(bounds.minX()))));
    const int right = std::min(pixels.width(), int(std::floor(column(bounds.maxX()))));
    const int top = std::max(0, int(std::ceil(row(bounds.minY()))));
    const int bottom = std::min(pixels.height(), int(std::floor(row(bounds.maxY()))));
    if (left >= right || top >= bottom)
        return false;
    const std::uint8_t* raster = pixels.argb32().data();
    const std::size_t stride = std::size_t(pixels.width()) * 4;
    for (int y = top; y < bottom; ++y) {
        // ANDing a row's pixels leaves the top byte at 0xFF only if it is 0xFF in every pixel of
        // that row.
        std::uint32_t all = 0xFFFFFFFFu;
        for (int x = left; x < right; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, raster + std::size_t(y) * stride + std::size_t(x) * 4, 4);
            all &= pixel;
        }
        if ((all >> 24) != 0xFF)
            return false;
    }
    return true;
}

void SubtreePictureCache::prune(const std::unordered_map<const View*, RepaintTracker::Record>& records)
{
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        auto record = records.find(it->first.first);
        // Only the view is looked up, so every layer's picture of a view is judged by that view's
        // one record.
        const bool away = record == records.end();
        const bool stale
            = away ? !it->second.keptWhileAway || it->second.owner.expired() : record->second.localPrint != it->second.localPrint;
        if (stale) {
            m_bytes -= sizeOf(it->second);
            it = m_pictures.erase(it);
        } else {
            ++it;
        }
    }
}

void SubtreePictureCache::clear()
{
    m_pictures.clear();
    m_bytes = 0;
}

void SubtreePictureCache::evictBeyondBudget()
{
    // At least one picture is always kept, even if it alone exceeds the budget; each step scans
    // linearly for the smallest lastUse.
    while (m_bytes > m_budget && m_pictures.size() > 1) {
        auto oldest = m_pictures.begin();
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        m_bytes -= sizeOf(oldest->second);
        m_pictures.erase(oldest);
    }
}

std::size_t SubtreePictureCache::sizeOf(const Picture& picture)
{
    // This counts the bitmap only, at four bytes per pixel, and a missing bitmap counts as zero.
    return picture.pixels ? std::size_t(picture.pixels->width()) * std::size_t(picture.pixels->height()) * 4 : 0;
}

}
