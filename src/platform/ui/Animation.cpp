/*
 * Records animation blocks on a stack of pending settings. beginAnimations pushes a block, the
 * setters change the top one and do nothing when the stack is empty, and commitAnimations pops it,
 * reports its record to the observer and schedules its will-start and did-stop callbacks on the
 * main run loop. animate and transition build a whole block in one call from an option bitmask. No
 * view values change here; the record only describes the animation. A counter tracks the scheduled
 * calls that are still held by the loop.
 */
#include "platform/ui/Animation.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

#include <atomic>
#include <vector>

namespace platform {

namespace {

struct Pending {
    AnimationRecord record;
    std::any context;
    std::weak_ptr<const void> delegate;
    bool hasDelegate { false };
    Animation::WillStart willStart;
    Animation::DidStop didStop;
};

struct State {
    std::vector<Pending> stack;
    bool enabled { true };
    Animation::Observer observer;
};

State& state()
{
    static State instance;
    return instance;
}

void report(const AnimationRecord& record)
{
    if (auto observer = state().observer)
        observer(record);
}

AnimationCurve curveFromOptions(unsigned options)
{
    // Bits 16 and 17 hold the curve: options 0x20000 give curve value 2.
    return static_cast<AnimationCurve>((options >> 16) & 3);
}

TransitionKind transitionFromOptions(unsigned options)
{
    // Bits 20 to 22 pick the transition: 0x300000 gives 3, CurlUp; 0, 6 and 7 give None.
    switch ((options >> 20) & 7) {
    case 1:
        return TransitionKind::FlipFromLeft;
    case 2:
        return TransitionKind::FlipFromRight;
    case 3:
        return TransitionKind::CurlUp;
    case 4:
        return TransitionKind::CurlDown;
    case 5:
        return TransitionKind::CrossDissolve;
    default:
        return TransitionKind::None;
    }
}

}

namespace {

std::atomic<int> pendingCallCount { 0 };

// Held by a scheduled call: it counts until the call has run and the loop lets go of it,
// or until the loop drops it unrun.
struct PendingMark {
    PendingMark() { ++pendingCallCount; }
    ~PendingMark() { --pendingCallCount; }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;
};

}

void Animation::afterDuration(double seconds, std::function<void()> call)
{
    // The mark lives in the timer's closure, so the count drops only when the loop destroys that
    // closure, whether it ran or not.
    auto mark = std::make_shared<PendingMark>();
    // Negative delays are clamped to zero.
    RunLoop::main()->addTimer(
        seconds > 0 ? seconds : 0, RunLoop::Repeats::No, [mark = std::move(mark), call = std::move(call)] { call(); });
}

int Animation::pendingCalls()
{
    return pendingCallCount;
}

void Animation::beginAnimations(std::string animationID, std::any context)
{
    Pending pending;
    pending.record.name = std::move(animationID);
    // Each block starts with kDefaultDuration. Blocks nest, and only the innermost one receives
    // the setters.
    pending.record.duration = kDefaultDuration;
    pending.context = std::move(context);
    state().stack.push_back(std::move(pending));
}

namespace {
Pending* top()
{
    auto& stack = state().stack;
    return stack.empty() ? nullptr : &stack.back();
}
}

void Animation::setAnimationDuration(double seconds)
{
    if (auto p = top())
        p->record.duration = seconds;
}

void Animation::setAnimationDelay(double seconds)
{
    if (auto p = top())
        p->record.delay = seconds;
}

void Animation::setAnimationCurve(AnimationCurve curve)
{
    if (auto p = top())
        p->record.curve = curve;
}

void Animation::setAnimationBeginsFromCurrentState(bool begins)
{
    if (auto p = top())
        p->record.beginsFromCurrentState = begins;
}

void Animation::setAnimationTransition(TransitionKind kind, const std::shared_ptr<View>& view)
{
    if (auto p = top()) {
        p->record.transition = kind;
        p->record.transitionView = view;
    }
}

void Animation::setAnimationDelegate(std::weak_ptr<const void> delegate)
{
    if (auto p = top()) {
        p->delegate = std::move(delegate);
        // hasDelegate tells a delegate that was never set from one that has expired; only an
        // expired one suppresses the callbacks.
        p->hasDelegate = true;
    }
}

void Animation::setAnimationWillStartSelector(WillStart willStart)
{
    if (auto p = top())
        p->willStart = std::move(willStart);
}

void Animation::setAnimationDidStopSelector(DidStop didStop)
{
    if (auto p = top())
        p->didStop = std::move(didStop);
}

bool Animation::isInsideAnimationBlock()
{
    return !state().stack.empty();
}

void Animation::commitAnimations()
{
    auto& stack = state().stack;
    if (stack.empty())
        return;
    Pending pending = std::move(stack.back());
    stack.pop_back();
    // With animations disabled, the record is marked not animated and both callbacks run after
    // zero seconds, still through the run loop.
    pending.record.animated = state().enabled;
    report(pending.record);
    double delay = state().enabled ? pending.record.delay : 0;
    // With a delay of 0.5 and a duration of 0.3, willStart runs after 0.5 s and didStop after 0.8
    // s.
    double total = state().enabled ? pending.record.delay + pending.record.duration : 0;
    // The callbacks go to the delegate only while it lives; without a delegate they run
    // as given (the caller captured what it needs).
    auto alive = [hasDelegate = pending.hasDelegate, delegate = pending.delegate] { return !hasDelegate || !delegate.expired(); };
    if (pending.willStart) {
        // Name and context are copied into each callback, so they outlive the popped block.
        afterDuration(delay, [alive, willStart = pending.willStart, name = pending.record.name, context = pending.context] {
            if (alive())
                willStart(name, context);
        });
    }
    if (pending.didStop) {
        afterDuration(total, [alive, didStop = pending.didStop, name = pending.record.name, context = pending.context] {
            // didStop is always told the animation finished.
            if (alive())
                didStop(name, true, context);
        });
    }
}

void Animation::animate(double duration, const std::function<void()>& animations, Completion completion)
{
    animate(duration, 0, AnimationOptionNone, animations, std::move(completion));
}

void Animation::animate(double duration, double delay, unsigned options, const std::function<void()>& animations, Completion completion)
{
    // Setters called from inside animations act on this block, since it is now the top of the
    // stack.
    beginAnimations();
    setAnimationDuration(duration);
    setAnimationDelay(delay);
    setAnimationCurve(curveFromOptions(options));
    // Any nonzero result of the mask counts as true.
    setAnimationBeginsFromCurrentState(options & AnimationOptionBeginFromCurrentState);
    if (animations)
        animations();
    if (completion) {
        setAnimationDidStopSelector(
            [completion = std::move(completion)](const std::string&, bool finished, const std::any&) { completion(finished); });
    }
    commitAnimations();
}

void Animation::transition(
    const std::shared_ptr<View>& view, double duration, unsigned options, const std::function<void()>& animations, Completion completion)
{
    beginAnimations();
    setAnimationDuration(duration);
    // transition sets no delay and ignores the begin-from-current-state bit.
    setAnimationCurve(curveFromOptions(options));
    setAnimationTransition(transitionFromOptions(options), view);
    if (animations)
        animations();
    if (completion) {
        setAnimationDidStopSelector(
            [completion = std::move(completion)](const std::string&, bool finished, const std::any&) { completion(finished); });
    }
    commitAnimations();
}

void Animation::setAnimationsEnabled(bool enabled)
{
    state().enabled = enabled;
}

bool Animation::areAnimationsEnabled()
{
    return state().enabled;
}

Animation::Observer Animation::setObserver(Observer observer)
{
    // Returns the previous observer so that a caller can restore it.
    auto previous = std::move(state().observer);
    state().observer = std::move(observer);
    return previous;
}

// Reports a transition at once, outside any block: no stack change, no delay and no callbacks.
void Animation::recordTransition(const std::shared_ptr<View>& view, TransitionKind kind, double duration, TransitionView fate)
{
    AnimationRecord record;
    record.duration = duration;
    record.transition = kind;
    record.transitionView = view;
    record.transitionViewFate = fate;
    record.animated = state().enabled;
    report(record);
}

}
