#include "support/AnimationClock.h"

#include "platform/foundation/PendingDelayedCalls.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/ui/Animation.h"

#include <gtk/gtk.h>

#include <optional>

namespace journey {

namespace {

struct Watch {
    const platform::gtk::WindowGtk* shown { nullptr };
    // The window's frame counter when the model was first seen at rest.
    std::optional<gint64> restFrame;
};

Watch& watched()
{
    static Watch watch;
    return watch;
}

bool modelAtRest()
{
    return platform::Animation::pendingCalls() == 0
        && platform::pendingDelayedCallsWithin(*platform::RunLoop::main(), AnimationClock::kFollowUpDelay) == 0;
}

}

void AnimationClock::watch(const platform::gtk::WindowGtk* shown)
{
    watched() = Watch { shown, std::nullopt };
}

bool AnimationClock::settled()
{
    auto& watch = watched();
    // A transition drawn in the window runs on after the model's values have come to rest.
    if (!modelAtRest() || (watch.shown && watch.shown->isDrawingTransition())) {
        watch.restFrame.reset();
        return false;
    }
    if (!watch.shown)
        return true;
    GtkWidget* root = GTK_WIDGET(watch.shown->nativeWindow());
    GdkFrameClock* clock = gtk_widget_get_frame_clock(root);
    if (!clock)
        return true;
    const gint64 frame = gdk_frame_clock_get_frame_counter(clock);
    if (!watch.restFrame)
        watch.restFrame = frame;
    // Two frames on, one has begun after the rest and gone through in full: the window
    // followed the model, laid its widgets out and drew them.
    if (frame >= *watch.restFrame + 2)
        return true;
    gtk_widget_queue_draw(root);
    return false;
}

void AnimationClock::awaitTwoTurns()
{
    platform::Animation::afterDuration(0, [] { platform::Animation::afterDuration(0, [] {}); });
}

}
