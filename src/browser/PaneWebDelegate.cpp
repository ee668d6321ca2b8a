/*
 * Passes each web view callback unchanged to one of three roles (loads, script messages or menu
 * requests) and returns whatever that role returns.
 */
#include "browser/PaneWebDelegate.h"

using namespace platform;

bool PaneWebDelegate::webView_shouldStartLoadWithRequest_navigationType(
    WebView& webView, const net::URLRequest& request, WebViewNavigationType navigationType)
{
    return m_roles.loads.webView_shouldStartLoadWithRequest_navigationType(webView, request, navigationType);
}

void PaneWebDelegate::webViewDidFinishLoad(WebView& webView)
{
    m_roles.loads.webViewDidFinishLoad(webView);
}

void PaneWebDelegate::webView_didFailLoadWithError(WebView& webView, const Error& error)
{
    m_roles.loads.webView_didFailLoadWithError(webView, error);
}

// Script messages go to the scriptMessages role even when playedBy makes one object fill every
// role.
void PaneWebDelegate::webView_didReceiveScriptMessage(WebView& webView, const std::string& message)
{
    m_roles.scriptMessages.receiveScriptMessage(webView, message);
}

bool PaneWebDelegate::webView_showsOwnMenuAtPoint(WebView& webView, Point point)
{
    return m_roles.menus.showsOwnMenuAtPoint(webView, point);
}
