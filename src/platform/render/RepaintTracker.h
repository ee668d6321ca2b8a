#pragma once

// RepaintTracker: what changed on screen between two looks at a view tree, so that a
// window repaints only there. Each look walks the visible tree in painting order and
// keeps, per view, a fingerprint of everything that decides its pixels (its place and
// transform in the window, the clip and alpha it inherits, its layer's look and sublayers,
// what it shows: text, font, colours, pictures, the caret of a text input) and the box
// it paints into. A view whose fingerprint or box changed, or that came or went, marks
// its old and new boxes dirty; a view that asked to be redisplayed (setNeedsDisplay) marks
// its box dirty once.
//
// Native views (the engine's web widgets, decided by a predicate) split the painting into
// layers: layer 0 holds what paints before the first native view, layer n what paints
// after the n-th one (a native view's own look is its widget's; its subviews and border
// are painted above it). Dirty boxes are reported per layer, in window coordinates.
//
// A text view whose text or selection alone changed marks only the lines from the first
// change down (and the lines its caret or selection left and reached).
//
// A view whose whole subtree lies under an opaque picture that paints later in the same
// layer (an image view of a fully opaque picture, unclipped, untransformed but for its
// place, at full alpha) is left out of that layer's painting: it could not show.
//
// A plain view that paints nothing of its own (no background, contents, border or shadow)
// marks nothing when it comes, goes or moves: only its subviews do.
//
// Each view also has a fingerprint of its subtree as seen from itself (everything but its
// own place, clip and inherited alpha, and with the redisplays its layers were asked for):
// a subtree that kept it while its place changed has only moved, and a painter may draw it
// from a picture it kept (see SubtreePictureCache); so may a view whose layer asks to be
// rasterized, wherever it is and whenever it shows again.

#include "platform/foundation/Text.h"
#include "platform/graphics/Geometry.h"
#include "platform/render/ViewRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class Image;
class SubtreePictureCache;
class View;

class RepaintTracker {
public:
    using NativePredicate = std::function<bool(const View&)>;

    struct NativeView {
        std::weak_ptr<View> view;
        // Its frame and the part of it its ancestors' clipping leaves, in window coordinates.
        Rect frame;
        Rect visible;
        // Its alpha with its ancestors'.
        double alpha { 1 };
    };

    struct Changes {
        // The layers themselves changed (a native view came, went or moved in the order):
        // every layer is to be painted again.
        bool layersChanged { false };
        // Per layer, the window areas to paint again.
        std::vector<std::vector<Rect>> dirty;
    };

    // Views `isLeftOut` answers for are looked at as if hidden (a view a transition takes
    // away before the tree lets go of it).
    Changes update(View& root, const NativePredicate& isNative, const NativePredicate& isLeftOut = {});
    const std::vector<NativeView>& nativeViews() const { return m_natives; }
    std::size_t layerCount() const { return m_natives.size() + 1; }
    // Forgets the last look: the next update reports every layer changed.
    void reset();

    // Paints one layer within an area of the window (window coordinates), skipping the
    // subtrees that paint nothing there; valid until the next update. With the pixels per
    // point of the context painted into, it also skips the subtrees whose pixels there an
    // opaque picture painted later covers whole. With a cache, subtrees that only moved (or
    // whose pictures it holds still) are drawn from their pictures.
    std::unique_ptr<ViewRenderer::PaintPlan> planFor(
        std::size_t layer, const Rect& area, double scale = 0, SubtreePictureCache* pictures = nullptr) const;

    struct Record {
        std::uint64_t fingerprint { 0 };
        Rect box;
        Rect subtreeBox;
        std::uint32_t ownLayer { 0 };
        std::uint32_t endLayer { 0 };
        // A native view shows its own widget: the painter draws nothing of its own for it.
        bool native { false };
        // Its place in painting order, and the place after its last descendant.
        std::uint32_t order { 0 };
        std::uint32_t subtreeEnd { 0 };
        // A text view's text and selection, apart from the rest of its look: an edit
        // repaints the lines it changed, not the whole view.
        std::uint64_t textPrint { 0 };
        // Its subtree as seen from itself, and the area the subtree paints in its bounds'
        // coordinates (not cut by its ancestors).
        std::uint64_t localPrint { 0 };
        Rect localExtent;
        // Its layer is kept as a picture (Layer::shouldRasterize).
        bool rasterized { false };
        // Its subtree kept its look while its place, clip or alpha changed since the last look.
        bool moved { false };
        // Its bounds in the window, cut by its ancestors' rectangular clips; empty when it is
        // turned, scaled, faded or clipped to a shape.
        Rect plainBounds;
    };

    // Each view seen at the last look, by address.
    const std::unordered_map<const View*, Record>& records() const { return m_records; }

    // A text view's text and selection at the last look.
    struct TextSnapshot {
        std::uint64_t revision { 0 };
        TextRange selection;
    };

    // An opaque picture painted in a layer, and the window area it fills (a picture known
    // opaque when null).
    struct Cover {
        std::uint32_t order { 0 };
        std::uint32_t layer { 0 };
        Rect area;
        std::shared_ptr<const Image> picture;
    };
    // Until the next update, the subtrees painted before `cover` in its layer and wholly
    // under it are left out of the plans.
    void addCover(const Cover& cover) { m_covers.push_back(cover); }

private:
    struct Walk;

    std::unordered_map<const View*, Record> m_records;
    std::unordered_map<const View*, TextSnapshot> m_texts;
    std::vector<NativeView> m_natives;
    std::vector<Cover> m_covers;
    bool m_fresh { true };
};

}
