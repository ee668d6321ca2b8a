/*
 * Once the banner joins a window, schedules a failure report to its delegate on the main run loop,
 * holding the banner only weakly.
 */
#include "platform/ui/AdBanner.h"

#include "platform/foundation/RunLoop.h"

namespace platform {

// An empty frame defaults to 768 by 66.
AdBanner::AdBanner(Rect frame) : View(frame.isEmpty() ? Rect(frame.origin, Size { 768, 66 }) : frame)
{
}

void AdBanner::didMoveToWindow()
{
    // Leaving a window schedules nothing.
    if (!window())
        return;
    std::weak_ptr<AdBanner> weak = sharedAs<AdBanner>();
    RunLoop::main()->performAfter(0, weak, "failToReceiveAd", Value(), [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto d = self->delegate())
            d->bannerView_didFailToReceiveAdWithError(*self,
                Error(kAdErrorDomain, kAdErrorInventoryUnavailable,
                    Dictionary { { kLocalizedDescriptionKey, Value("Advertising is not available.") } }));
    });
}

}
