/*
 * Answers nullptr whenever the base hit test finds the container itself, so those touches fall
 * through.
 */
#include "views/PassThroughView.h"

namespace mainscreen {

std::shared_ptr<platform::View> PassThroughView::hitTest(platform::Point point, const platform::Event* event)
{
    auto hit = View::hitTest(point, event);
    return hit.get() == this ? nullptr : hit;
}

}
