#pragma once

// MVMyFrame: one step of a frame group: which image shows, where, and for how long.

#include <memory>
#include <string>

struct MVImageHolder;

struct MVMyFrame {
    std::string Id;
    int X { 0 };
    int Y { 0 };
    int Delay { 0 };
    bool Relative { false };
    // Filled by the engine's preparation from the image the frame shows.
    int Xc { 0 };
    int Yc { 0 };
    int W2 { 0 };
    int H2 { 0 };
    std::shared_ptr<MVImageHolder> imageHolder;
};
