#pragma once

// Whether a step's animations have run out and the window shows where they ended, told by
// what is still scheduled on the main loop and by the window's frames rather than by the
// time: a loaded machine runs an animation's end, and draws its frames, late.

namespace platform::gtk {
class WindowGtk;
}

namespace journey {

class AnimationClock {
public:
    // A call a step sends a moment after its animation (hiding what shrank away, laying it
    // out again) is delayed by at most this; a longer one (a toast's time on the screen, a
    // retry) is not part of the step.
    static constexpr double kFollowUpDelay = 0.5;

    // From now on settled() also waits for `shown` to draw the model at rest; null stops
    // that (before the window goes).
    static void watch(const platform::gtk::WindowGtk* shown);

    // True once no animation's end nor any such call waits to run, the watched window draws
    // no transition, and it has since laid out and drawn what the model shows (its
    // keyboard's stops among it).
    static bool settled();

    // Holds settled() back for two turns of the main loop, so that what a step sends on
    // the next turn has run too.
    static void awaitTwoTurns();
};

}
