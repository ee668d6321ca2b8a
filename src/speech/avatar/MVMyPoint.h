#pragma once

// MVMyPoint: one control point of a point group. An anchor (Role 0) is pulled toward the
// target (Role 1) of the same rank; a partition point (Role 2) gives a dividing line.

struct MVMyPoint {
    int X { 0 };
    int Y { 0 };
    int Role { 0 };
    int A { 0 }; // horizontal reach: distances scale by 1000 / A
    int B { 0 }; // vertical reach: distances scale by 1000 / B
    int Sigma { 0 }; // spread: distances scale by 20 / Sigma
    bool isAlways { false };
};
