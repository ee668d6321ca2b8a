/*
 * Maintains the layer tree. Each layer owns its sublayers through shared pointers and knows its
 * parent only weakly, so a parent keeps its children alive and not the reverse. Inserting a layer
 * first detaches it from any old parent, which keeps each layer in at most one list.
 */
#include "platform/ui/Layer.h"

#include <algorithm>

namespace platform {

void Layer::addSublayer(const std::shared_ptr<Layer>& layer)
{
    insertSublayer(layer, m_sublayers.size());
}

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index)
{
    // Null and self are ignored.
    if (!layer || layer.get() == this)
        return;
    // Keep the layer alive while it moves from its old parent: the reference may be that
    // parent's own slot.
    auto keep = layer; // NOLINT(performance-unnecessary-copy-initialization)
    keep->removeFromSuperlayer();
    // Removal happens first, so when a layer is moved within the same parent the index counts the
    // list without it; a too-large index appends.
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), keep);
    // This layer must itself be owned by a shared_ptr, or weak_from_this is empty and the child
    // records no parent.
    keep->m_superlayer = weak_from_this();
}

void Layer::removeFromSuperlayer()
{
    auto parent = m_superlayer.lock();
    // The weak link is cleared before the erase, so the layer ends up parentless even if its old
    // parent is already gone.
    m_superlayer.reset();
    if (!parent)
        return;
    auto& list = parent->m_sublayers;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }), list.end());
}

std::vector<std::shared_ptr<Layer>> Layer::sublayersInDrawingOrder() const
{
    auto ordered = m_sublayers;
    // The sort is stable, so equal zPositions keep index order. Example: z values 0, 1, 0 draw as
    // the first, the third, then the second.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a->zPosition() < b->zPosition(); });
    return ordered;
}

void Layer::display(GraphicsContext& context)
{
    drawInContext(context);
    // The flag is cleared only after drawInContext returns.
    m_needsDisplay = false;
}

}
