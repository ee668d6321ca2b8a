#pragma once

// MVGroup: one animation group of the avatar. Point groups (Role 0) deform the face by
// pulling anchors toward targets, frame groups (Roles 1 and 3) step an image through
// frames, rotation groups (Role 2) carry a rotation index. The learn schedule below ramps a
// group's strength up, holds it and (for Reverse groups) ramps it back down.

#include "speech/avatar/MVMyFrame.h"
#include "speech/avatar/MVMyPoint.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MVGroup {
public:
    static constexpr int kMaxFrames = 20;

    int uuId { 0 };
    std::string name;
    int Role { 0 };
    int LearnRate { 0 };
    int LearnAccseleration { 0 };
    int NIteration { 0 };
    int duration { 0 };
    bool Reverse { false };
    bool UnRemove { false };
    bool MoveImg { false };
    int connectX { 0 };
    int connectY { 0 };
    int Delay { 0 };
    int index { 0 };
    int visemeIndex { -1 };
    int speedAnim { 1 };
    bool isStateGroup { false };
    bool isClear { false };

    std::vector<MVMyPoint> points;
    std::vector<MVMyPoint> anchors;
    std::vector<MVMyPoint> targets;
    std::optional<MVMyPoint> partition;
    std::vector<std::shared_ptr<MVMyFrame>> frames;

    int NIterationOrig { 0 };
    int DurationOrig { 0 };
    int LearnAccselerationOrig { 0 };
    int LearnRateOrig { 0 };

    int startLearn { 0 };
    int currentLearn { 0 };
    std::array<int, kMaxFrames> frameList {};
    int curFrame { 0 };
    std::shared_ptr<MVMyFrame> currentFrame;

    // Keeps the loaded values as the originals and sorts the points by role.
    void populate();
    int getFrameLength() const;
    // Steps of one play: frame delays for frame groups, ramp plus hold for the others;
    // times speedAnim when `scaled` is 1 or more.
    int getNIteration(int scaled) const;
    void ResetFrames();
    // The frame to show at step k, or null when the group has none or its image is missing.
    std::shared_ptr<MVMyFrame> GetFrame(int k);
    // The learn value at step i (see the schedule in the .cpp).
    int getCurrentLearn(int i);
    bool nameBeginsWith(std::string_view prefix) const { return name.starts_with(prefix); }
};
