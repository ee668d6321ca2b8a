#pragma once

// A view a parent keeps in a named place (a background, an accessory, a header): setting
// another takes the old one out of the parent and puts the new one in at the index given,
// or in front.

#include "platform/ui/View.h"

#include <limits>
#include <memory>

namespace platform {

inline void replaceViewInSlot(
    View& parent, std::shared_ptr<View>& slot, std::shared_ptr<View> view, std::size_t index = std::numeric_limits<std::size_t>::max())
{
    if (slot == view)
        return;
    if (slot && slot->superview().get() == &parent)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (slot)
        parent.insertSubview(slot, index);
}

}
