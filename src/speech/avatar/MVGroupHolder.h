#pragma once

// MVGroupHolder: one running instance of a group. The engine keeps fixed pools of them;
// Move is one tick of the animation clock and answers whether the holder still runs.

#include <memory>

class MVGroup;
struct MVMyFrame;

class MVGroupHolder {
public:
    std::shared_ptr<MVGroup> group;
    bool active { false };
    int delay { 0 };
    bool reverse { false };
    int index { 0 };
    int speedAnim { 0 };
    int k { -1 };
    int kit { 0 };
    int groupLearn { 0 };
    std::shared_ptr<MVMyFrame> frame;
    int frameX { 0 };
    int frameY { 0 };
    int frameDX { 0 };
    int frameDY { 0 };
    bool isTurn { false };
    bool hasDynFrame { false };
    int indexTab { 0 };
    bool preparing { false };

    void Initialize_with_and_and(std::shared_ptr<MVGroup> group, int delay, bool reverse, int index);
    bool Move();
    void MoveAU();
    void MoveVisemeAU();
    void MoveFrame();
    void MoveRotate();
};
