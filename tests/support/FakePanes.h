#pragma once

// FakePanes: the screen's three panes as a feature's fake gives them (ScreenPanes.h): three
// pane records, bare until the fake attaches their views, and the current pane, which the
// test sets.

#include "browser/PaneState.h"
#include "screen/ScreenPanes.h"

#include "platform/ui/WebView.h"

#include <array>
#include <cstddef>

namespace testsupport {

class FakePanes : public ScreenPanes {
public:
    PaneState* pane(int number) override { return number >= 1 && number <= 3 ? &panes[static_cast<std::size_t>(number - 1)] : nullptr; }
    const PaneState* pane(int number) const override
    {
        return number >= 1 && number <= 3 ? &panes[static_cast<std::size_t>(number - 1)] : nullptr;
    }
    int currentPane() const override { return current; }
    int paneNumberOf(const platform::WebView& webView) const override
    {
        for (int number = 1; number <= 3; ++number) {
            if (panes[static_cast<std::size_t>(number - 1)].views().webView.get() == &webView)
                return number;
        }
        return 0;
    }

    std::array<PaneState, 3> panes { PaneState(1), PaneState(2), PaneState(3) };
    int current { 1 };
};

}
