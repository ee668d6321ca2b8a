#pragma once

// What every feature's fake host gives a pane: its view, a headless web view in the
// world the fake's pages come from, and its title, all in the tablet's pane frame.

#include "browser/PaneState.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace testsupport {

inline PaneViews basicPaneViews(const std::shared_ptr<platform::headless::WebViewWorld>& world)
{
    const platform::Rect frame(0, 44, 768, 900);
    PaneViews views;
    views.browserView = std::make_shared<platform::View>(frame);
    views.webView = platform::headless::WebViewDouble::create(world, frame);
    views.title = std::make_shared<platform::Label>();
    return views;
}

// The pane's web view, the headless double given above.
inline platform::headless::WebViewDouble& paneWebDouble(PaneState& state)
{
    return static_cast<platform::headless::WebViewDouble&>(*state.views().webView);
}

// How often the pane's page was asked to evaluate `script`.
inline int timesEvaluated(PaneState& state, const std::string& script)
{
    const auto& scripts = paneWebDouble(state).evaluatedScripts();
    return static_cast<int>(std::count(scripts.begin(), scripts.end(), script));
}

}
