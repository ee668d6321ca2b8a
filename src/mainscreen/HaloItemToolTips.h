#pragma once

// What a halo item does, in words, for its tooltip: the items show short codes on their
// pictures ("TWT/PAGE", "TO/NORD"). Empty for a title the table does not know.

#include <string>

namespace mainscreen {

std::string haloItemToolTip(const std::string& title);

}
