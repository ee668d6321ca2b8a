#pragma once

// Animation: the view model takes every animated value at once; what an animation adds
// is time. A committed animation (begin/commit or a block) reports its end after its
// delay and duration on the main run loop: the did-stop callback of a named animation,
// or the completion of a block. Under a virtual clock a test advances time to see it.
// Transitions (page curl, cross-dissolve, flip) are named events with a duration; the
// model only reports them, and the desktop window draws them over the view's place.
//
// Observers hear every committed animation and transition, so tests and the desktop
// backend can see what was asked for.

#include <any>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class View;

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

enum class TransitionKind { None, FlipFromLeft, FlipFromRight, CurlUp, CurlDown, CrossDissolve, CoverVertical };
// Whether the view a transition plays on stays in the tree once it has ended, or goes then
// (a screen dismissed): a renderer draws the leaving one going from the start.
enum class TransitionView { Stays, Leaves };

enum AnimationOptions : unsigned {
    AnimationOptionNone = 0,
    AnimationOptionAllowUserInteraction = 1 << 1,
    AnimationOptionBeginFromCurrentState = 1 << 2,
    AnimationOptionCurveEaseInOut = 0 << 16,
    AnimationOptionCurveEaseIn = 1 << 16,
    AnimationOptionCurveEaseOut = 2 << 16,
    AnimationOptionCurveLinear = 3 << 16,
    AnimationOptionTransitionFlipFromLeft = 1 << 20,
    AnimationOptionTransitionFlipFromRight = 2 << 20,
    AnimationOptionTransitionCurlUp = 3 << 20,
    AnimationOptionTransitionCurlDown = 4 << 20,
    AnimationOptionTransitionCrossDissolve = 5 << 20,
};

struct AnimationRecord {
    std::string name;
    double duration { 0 };
    double delay { 0 };
    AnimationCurve curve { AnimationCurve::EaseInOut };
    bool beginsFromCurrentState { false };
    TransitionKind transition { TransitionKind::None };
    std::weak_ptr<View> transitionView;
    TransitionView transitionViewFate { TransitionView::Stays };
    // False when animations were disabled: the values changed without animating.
    bool animated { true };
};

class Animation {
public:
    static constexpr double kDefaultDuration = 0.2;

    using DidStop = std::function<void(const std::string& animationID, bool finished, const std::any& context)>;
    using WillStart = std::function<void(const std::string& animationID, const std::any& context)>;
    using Completion = std::function<void(bool finished)>;

    // Begin/commit animations; they nest, and each commit ends the innermost.
    static void beginAnimations(std::string animationID = {}, std::any context = {});
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool begins);
    static void setAnimationTransition(TransitionKind kind, const std::shared_ptr<View>& view);
    // The delegate is held weakly: once it is gone its callbacks are not made.
    static void setAnimationDelegate(std::weak_ptr<const void> delegate);
    static void setAnimationWillStartSelector(WillStart willStart);
    static void setAnimationDidStopSelector(DidStop didStop);
    static void commitAnimations();
    static bool isInsideAnimationBlock();

    // Block animations: the changes run at once, the completion after delay + duration.
    static void animate(double duration, const std::function<void()>& animations, Completion completion = {});
    static void animate(
        double duration, double delay, unsigned options, const std::function<void()>& animations, Completion completion = {});
    static void transition(const std::shared_ptr<View>& view, double duration, unsigned options, const std::function<void()>& animations,
        Completion completion = {});

    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // Observer of committed animations and transitions; returns the one it replaces.
    using Observer = std::function<void(const AnimationRecord&)>;
    static Observer setObserver(Observer observer);

    // For the rest of the UI model: runs `call` after `seconds` on the main run loop (on
    // its next turn for zero), and reports a transition to the observer.
    static void afterDuration(double seconds, std::function<void()> call);
    // The calls afterDuration scheduled (the ends of committed animations among them) that
    // have not run yet. A starved loop runs them late, so this, not the time, tells when
    // what was asked for has come to rest.
    static int pendingCalls();
    static void recordTransition(
        const std::shared_ptr<View>& view, TransitionKind kind, double duration, TransitionView fate = TransitionView::Stays);
};

}
