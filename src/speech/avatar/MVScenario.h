#pragma once

// MVScenario: a list of groups (grouptype 0) or expressions (any other grouptype) to
// start together, each with its own start delay in steps.

#include <string>
#include <vector>

struct MVScenario {
    std::string name;
    int UUID { 0 };
    int MinTime { 0 };
    int kgroup { 0 };
    std::vector<int> uuId;
    std::vector<int> grouptype;
    std::vector<int> delay;
};
