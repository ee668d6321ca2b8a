#pragma once

// ScreenPanes: the screen's three web panes, for any feature that works on a pane: each
// pane's record, the pane the shared tool bar acts on, and the pane a web view belongs to.
// The web panes (browser/WebPanes) implement it once and every feature that needs the panes
// takes it; a feature's fake in the tests implements it too.

struct PaneState;

namespace platform {
class WebView;
}

class ScreenPanes {
public:
    virtual ~ScreenPanes() = default;

    // Panes 1 to 3; null for any other number.
    virtual PaneState* pane(int number) = 0;
    virtual const PaneState* pane(int number) const = 0;
    // The current pane: the one the shared tool bar and the commands act on.
    virtual int currentPane() const = 0;
    // The pane whose current web view this is; 0 for any other (a retired one).
    virtual int paneNumberOf(const platform::WebView& webView) const = 0;
};
