#pragma once

// The title of the document a web view shows ("" without one).

#include <string>

namespace platform {
class WebView;
}

std::string shrPageTitle(platform::WebView& webView);
