#pragma once

// The rows of the text style picker's lists: a check label (tag 1001) that shows "✔" on
// the chosen row, beside what the row offers (tag 1002).

#include "platform/ui/TableView.h"

#include <memory>
#include <string>

namespace platform {
class Label;
}

namespace TSListCells {

constexpr long kCheckTag = 1001;
constexpr long kContentTag = 1002;
inline constexpr const char* kCheck = "\u2714";

// A new cell as wide as the table's rows, with its check label at x (25 wide, system
// font of 24 points).
std::shared_ptr<platform::TableViewCell> makeCell(platform::TableView& table, const std::string& identifier, double checkX);
// A name label (tag 1002) from x 35 to 35 points short of the cell's right edge.
std::shared_ptr<platform::Label> addNameLabel(platform::TableViewCell& cell);
std::shared_ptr<platform::Label> checkLabel(platform::TableViewCell& cell);

}
