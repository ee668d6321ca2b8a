#pragma once

// Tooltips: what a control does in a few plain words, shown by the desktop window when the
// pointer rests on it. Kept beside the view tree rather than in each view: only the
// controls the interface names carry one, and a view that goes away takes its text along.

#include <string>

namespace platform {

class View;

void setToolTip(const View& view, std::string text);
// Empty when the view has none.
std::string toolTipOf(const View& view);

}
