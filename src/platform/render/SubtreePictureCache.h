#pragma once

// SubtreePictureCache: pictures of view subtrees kept between repaints, so that a subtree
// that only moves (a pane dragged by its bar, a panel sliding in) is copied to its new
// place instead of being drawn again. A picture holds what the subtree paints in one layer
// (see RepaintTracker), in the subtree's own coordinates, at the window's pixel scale; it
// stays valid while the subtree's local fingerprint does. It is copied in whole pixels,
// at most half a pixel from where a fresh drawing would put it. The picture of a view whose
// layer asks to be rasterized stays while the view lives, also while it is hidden or out
// of the tree, so that it shows again from its picture; a picture of a subtree around such
// views (a sliding panel around its icons) is put together from their pictures.

#include "platform/graphics/Geometry.h"
#include "platform/render/RepaintTracker.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

namespace platform {

class BitmapImage;
class GraphicsContext;
class Responder;
class View;

class SubtreePictureCache {
public:
    // Pictures beyond this many bytes in all push out the least recently used.
    static constexpr std::size_t kDefaultBudget = std::size_t(64) << 20;

    explicit SubtreePictureCache(std::size_t budget = kDefaultBudget) : m_budget(budget) { }

    // Draws the view's subtree for `layer` from its picture into `context` (in the view's
    // bounds' coordinates, at `scale` pixels per point, moved only by a translation). With
    // no valid picture and `mayMake`, makes one first by `paint` (which draws the subtree
    // with its bounds' origin at the context's origin). False when nothing was drawn: the
    // caller draws the subtree itself.
    bool draw(const View& view, const RepaintTracker::Record& record, std::uint32_t layer, double scale, bool mayMake,
        GraphicsContext& context, const std::function<void(GraphicsContext&)>& paint);

    // Calls `found` with each picture that is opaque over the whole of its view's bounds.
    void forEachOpaque(const std::function<void(const View*, std::uint32_t layer, std::uint64_t localPrint)>& found) const;

    // Drops the pictures of views that went or changed since they were made.
    void prune(const std::unordered_map<const View*, RepaintTracker::Record>& records);
    void clear();

    std::size_t pictureCount() const { return m_pictures.size(); }
    std::size_t bytes() const { return m_bytes; }
    // Pictures made since the cache was.
    std::uint64_t picturesMade() const { return m_made; }

private:
    struct Picture {
        // The view, to know it is still the one at the key's address.
        std::weak_ptr<const Responder> owner;
        // Kept while its view is away (Layer::shouldRasterize).
        bool keptWhileAway { false };
        std::uint64_t localPrint { 0 };
        double scale { 0 };
        // The subtree's area in its own coordinates the picture starts at, and the part
        // of a pixel its origin lay past a pixel's edge when it was drawn.
        Point origin;
        Point phase;
        std::shared_ptr<const BitmapImage> pixels;
        // Every pixel within the view's bounds is opaque: nothing painted before it shows there.
        bool opaque { false };
        std::uint64_t lastUse { 0 };
    };
    using Key = std::pair<const View*, std::uint32_t>;

    void evictBeyondBudget();
    static bool opaqueWithin(const Picture& picture, const Rect& bounds);
    static std::size_t sizeOf(const Picture& picture);

    std::map<Key, Picture> m_pictures;
    std::size_t m_budget;
    std::size_t m_bytes { 0 };
    std::uint64_t m_uses { 0 };
    std::uint64_t m_made { 0 };
};

}
