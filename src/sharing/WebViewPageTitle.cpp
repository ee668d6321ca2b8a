/*
 * Reads the shown document's title by evaluating document.title in the web view.
 */
#include "sharing/WebViewPageTitle.h"

#include "platform/ui/WebView.h"

std::string shrPageTitle(platform::WebView& webView)
{
    return webView.stringByEvaluatingJavaScriptFromString("document.title");
}
