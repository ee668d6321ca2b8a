#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/net/URLRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// One web pane's state; panes are numbered 1, 2 and 3 (3 is the document's side).
// Owner: browser/WebPanes.
struct PaneState {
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

    // The address the pane's last load set.
    std::string currentURL;
    std::optional<platform::net::URLRequest> lastRequest;
    std::vector<std::string> history;
    int historyIdx { 0 };
    platform::Rect previousBrowserFrame;

    bool DOMloaded { false };
    // Loads started minus loads finished in the page on show.
    int webViewLoads { 0 };
    // The DOM-ready poller went into the page on show.
    bool testedDOM { false };
    bool isGoingBack { false };
    bool isGoingForward { false };
    bool isReloading { false };
    // The host of a typed address that could not be found, while the search made of it runs.
    std::string unfoundHost;
    bool isLoadingTopPage { false };
    // Page detection done, and what it found.
    bool detectedRSS { false };
    bool detectedArticle { false };
    bool detectedLang { false };
    bool isRSSable { false };
    bool isReadable { false };
};
