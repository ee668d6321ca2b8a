#pragma once

// MVExpression: a named set of groups, listed by their position in the model's groups.

#include <string>
#include <vector>

struct MVExpression {
    std::string name;
    int uuId { 0 };
    std::vector<int> index;
};
