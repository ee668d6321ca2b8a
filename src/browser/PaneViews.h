#pragma once

#include <memory>

namespace platform {
class ActivityIndicator;
class Button;
class ImageView;
class Label;
class TextField;
class Toolbar;
class View;
class WebView;
}

// A pane's views. The interface definition builds them (binding them by name as it loads,
// or a headless builder handing the whole set at once); the pane owns them from then on and
// lends them out read-only: callers act on the views but cannot put others in their place.
struct PaneViews {
    std::shared_ptr<platform::WebView> webView;
    std::shared_ptr<platform::View> browserView;
    std::shared_ptr<platform::Label> title;
    std::shared_ptr<platform::ActivityIndicator> activityInd;
    std::shared_ptr<platform::Toolbar> toolBar;
    std::shared_ptr<platform::TextField> URLSearchInput;
    std::shared_ptr<platform::Button> webStop;
    std::shared_ptr<platform::Button> addTabButton;
    std::shared_ptr<platform::View> toolMark;
    std::shared_ptr<platform::View> selTab;
    std::shared_ptr<platform::View> dragBrowser;
    std::shared_ptr<platform::ImageView> logoGoogle;
    // Controls the interface may leave out; every use checks them.
    std::shared_ptr<platform::Button> URLSearchButton;
    std::shared_ptr<platform::Button> haloBrowserMenuButton;
    std::shared_ptr<platform::View> download;
    // Pane layout's controls: the bar's background, the close-tab button, the minimize and
    // maximize buttons shown alternately, the pane's own address bar and its tri-view
    // title background (panes 2 and 3).
    std::shared_ptr<platform::View> barbkg;
    std::shared_ptr<platform::Button> closeTabButton;
    std::shared_ptr<platform::Button> minimizeBrowserView;
    std::shared_ptr<platform::Button> maximizeBrowserView;
    std::shared_ptr<platform::View> URLSearchToolBar;
    std::shared_ptr<platform::View> titleBkgTriView;
};
