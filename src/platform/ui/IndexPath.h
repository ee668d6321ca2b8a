#pragma once

// IndexPath: a row of a table by its section and its row within that section. Paths order
// by section, then by row.

#include <compare>
#include <string>

namespace platform {

struct IndexPath {
    int section { 0 };
    int row { 0 };

    static IndexPath forRow_inSection(int row, int section) { return IndexPath { section, row }; }

    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;

    std::string description() const { return std::to_string(section) + "." + std::to_string(row); }
};

}
