/*
 * Runs one instance of a group tick by tick. Initialize_with_and_and binds the group, sets kit
 * (the steps of one play) and puts the step counter k at -1. Move spends the start delay, advances
 * k once every speedAnim ticks, and ends or holds the play at kit. On each advancing tick it
 * dispatches on Role to compute the strength, the frame and its offset, or the rotation index.
 */
#include "speech/avatar/MVGroupHolder.h"

#include "speech/avatar/AvatarFixedPoint.h"
#include "speech/avatar/MVGroup.h"

#include <algorithm>

using avatar::rampLearn;

void MVGroupHolder::Initialize_with_and_and(std::shared_ptr<MVGroup> newGroup, int newDelay, bool newReverse, int newIndex)
{
    active = true;
    delay = newDelay;
    reverse = newReverse;
    index = newIndex;
    group = std::move(newGroup);
    speedAnim = group->speedAnim;
    indexTab = 0;
    // k starts at -1 so the first advancing tick plays step 0.
    k = -1;
    groupLearn = 0;
    hasDynFrame = false;
    frameDX = frameDY = 0;
    if (group->Role == 1 || group->Role == 3) {
        kit = group->getFrameLength();
        group->ResetFrames();
        frame = nullptr;
    } else {
        kit = avatar::add32(group->NIteration, group->duration);
    }
    if (group->Role == 0)
        isTurn = false;
}

bool MVGroupHolder::Move()
{
    if (!group)
        return false;
    // A delay of 3 returns on two calls and goes on to the step logic on the third.
    if (delay >= 1) {
        --delay;
        if (delay > 0)
            return true;
    }
    --speedAnim;
    if (speedAnim < 1) {
        ++k;
        speedAnim = group->speedAnim;
    }
    if (k >= kit) {
        if (!group->UnRemove)
            return false;
        --k; // A permanent group stays on its last step.
    }
    // With speedAnim 3, only every third tick, the one that advanced k, updates the output.
    if (speedAnim != group->speedAnim)
        return true;
    switch (group->Role) {
    case 0:
        if (group->visemeIndex < 0) {
            MoveAU();
        } else {
            // A mouth shape shows for one step at its peak and then ends.
            if (k != 0)
                return false;
            MoveVisemeAU();
        }
        break;
    case 1:
    case 3:
        MoveFrame();
        break;
    case 2:
        MoveRotate();
        break;
    default:
        break;
    }
    return true;
}

void MVGroupHolder::MoveAU()
{
    // Non-reverse groups use the group's shared schedule and its startLearn; reverse ones keep the
    // ramp in the holder, so groupLearn counts down from its own last value.
    if (!group->Reverse) {
        groupLearn = group->getCurrentLearn(k);
        return;
    }
    const int a = group->LearnAccseleration;
    const int h = group->NIteration / 2;
    if (k < h) {
        groupLearn = rampLearn(k, a);
    } else if (k == h) {
        const int m = (group->NIteration % 2 != 0) ? h : h - 1;
        groupLearn = rampLearn(m, a);
    } else if (static_cast<long long>(k) > static_cast<long long>(h) + group->duration) {
        groupLearn = avatar::add32(groupLearn, -static_cast<std::int64_t>(rampLearn(1, a)));
    }
}

void MVGroupHolder::MoveVisemeAU()
{
    groupLearn = rampLearn(group->NIteration / 2, group->LearnAccseleration);
}

void MVGroupHolder::MoveFrame()
{
    if (delay >= 1) {
        hasDynFrame = true;
        frame = nullptr;
        return;
    }
    if (!group->frames.empty() && group->frames.front()->Relative) {
        frame = nullptr;
        return;
    }
    frame = group->GetFrame(k);
    if (!frame)
        return;
    // A reversed holder measures from the last frame: last X 10 and frame X 4 give frameX 6.
    if (reverse && !group->frames.empty()) {
        const auto& last = group->frames.back();
        frameX = last->X - frame->X;
        frameY = last->Y - frame->Y;
    } else {
        frameX = frame->X;
        frameY = frame->Y;
    }
}

void MVGroupHolder::MoveRotate()
{
    // The rotation index is LearnRate, capped at 257.
    indexTab = std::min(group->LearnRate, 257);
}
