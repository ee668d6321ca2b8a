#pragma once

// observeEveryPane: subscribes a feature to what happens to each of the screen's panes; the
// feature keeps the tokens for as long as it listens.

#include "browser/PaneEvents.h"
#include "browser/PaneState.h"
#include "screen/ScreenPanes.h"

#include <vector>

inline std::vector<platform::ObserverToken> observeEveryPane(ScreenPanes& panes, PaneObserver& observer)
{
    std::vector<platform::ObserverToken> tokens;
    for (int pane = 1; pane <= 3; ++pane) {
        if (PaneState* state = panes.pane(pane))
            tokens.push_back(state->events().observe(observer));
    }
    return tokens;
}
