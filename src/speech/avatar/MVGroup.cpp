/*
 * Keeps each group's timing and steps it through a play. populate saves the loaded timing as the
 * originals and sorts the points by role. getNIteration and getFrameLength give the length of one
 * play. ResetFrames builds the running delay table that GetFrame checks against step k.
 * getCurrentLearn computes the strength for a step and carries what one play reached into the next
 * through startLearn.
 */
#include "speech/avatar/MVGroup.h"

#include "speech/avatar/AvatarFixedPoint.h"
#include "speech/avatar/MVImageHolder.h"

using avatar::rampLearn;

void MVGroup::populate()
{
    // The Orig copies are what playAU2_c_d_s scales from, so repeated scaling never compounds.
    NIterationOrig = NIteration;
    DurationOrig = duration;
    LearnAccselerationOrig = LearnAccseleration;
    LearnRateOrig = LearnRate;
    if (points.empty())
        return;
    anchors.clear();
    targets.clear();
    // Points of any other role are dropped; with several Role 2 points, the last one becomes the
    // partition.
    for (const auto& point : points) {
        if (point.Role == 0)
            anchors.push_back(point);
        else if (point.Role == 1)
            targets.push_back(point);
        else if (point.Role == 2)
            partition = point;
    }
}

int MVGroup::getFrameLength() const
{
    std::int64_t sum = 0;
    for (const auto& frame : frames)
        sum += frame->Delay;
    return avatar::saturate32(sum);
}

int MVGroup::getNIteration(int scaled) const
{
    int length = (Role == 1 || Role == 3) ? getFrameLength() : avatar::add32(NIteration, duration);
    if (scaled >= 1)
        length = avatar::mul32(length, speedAnim);
    return length;
}

void MVGroup::ResetFrames()
{
    curFrame = 0;
    frameList.fill(0);
    // frameList[i] holds the summed delays of frames 1 to i, and frameList[0] stays 0: delays 5,
    // 3, 4 give 0, 3, 7. Frames past kMaxFrames get no entry.
    std::int64_t sum = 0;
    for (std::size_t i = 1; i < frames.size() && i < frameList.size(); ++i) {
        sum += frames[i]->Delay;
        frameList[i] = avatar::saturate32(sum);
    }
}

std::shared_ptr<MVMyFrame> MVGroup::GetFrame(int k)
{
    if (frames.empty())
        return nullptr;
    const int count = static_cast<int>(frames.size());
    if (count == 1) {
        curFrame = 0;
    } else if (curFrame >= 0 && curFrame < kMaxFrames && frameList[curFrame] <= k && curFrame < count - 2) {
        // The advance stops at the second-last frame; a two-frame group keeps its first.
        ++curFrame;
    }
    if (curFrame < 0 || curFrame >= count)
        curFrame = 0;
    currentFrame = frames[curFrame];
    if (!currentFrame->imageHolder || !currentFrame->imageHolder->hasImage())
        return nullptr;
    return currentFrame;
}

// The ramp: h steps up (half the iterations for Reverse groups), a hold of `duration`
// steps, then steps down. Groups without Reverse add what earlier plays reached
// (startLearn) and keep the new strength at their last step.
int MVGroup::getCurrentLearn(int i)
{
    const int a = LearnAccseleration;
    const int h = Reverse ? NIteration / 2 : NIteration;
    if (i < h) {
        currentLearn = rampLearn(i, a);
    } else if (i == h) {
        // The peak step repeats a ramp value: NIteration 5 gives h 2 and m 2, while NIteration 4
        // gives h 2 and m 1. Steps from h+1 to h+duration keep the value.
        const int m = (NIteration % 2 != 0) ? h : h - 1;
        currentLearn = rampLearn(m, a);
    } else if (static_cast<long long>(i) > static_cast<long long>(h) + duration) {
        currentLearn = avatar::add32(currentLearn, -static_cast<std::int64_t>(rampLearn(1, a)));
    }
    if (Reverse)
        return currentLearn;
    const int result = avatar::add32(currentLearn, startLearn);
    // At the last step of a play the sum is kept as startLearn, so the next play starts from it.
    if (static_cast<long long>(i) == static_cast<long long>(NIteration) + duration - 1)
        startLearn = result;
    return result;
}
