#pragma once

// The plain words a button of the main screen shows as its tooltip, found by the button's
// outlet name and then by the action it sends; empty when it has none (a button that
// shows its own words, such as "Done").

#include <string>

namespace mainscreen {

std::string toolTipFor(const std::string& outlet, const std::string& action);

}
