#pragma once

// SHROAuthView: shows a service's OAuth authorisation page and catches the moment the
// service sends the browser back to the application's callback address. That navigation
// is not loaded: its query values (the token and the verifier) go to the delegate, the
// OAuth sharer, and nothing more is reported after it. A navigation matches the callback
// only when its scheme, host, port and path are exactly the callback's; a page that
// merely mentions the callback address elsewhere in its URL is loaded like any other.
//
// Load failures other than the harmless ones (a load cancelled, a frame load
// interrupted, a missing file) are reported as failures, and the micro-blog's page that
// shows a PIN instead of returning to the callback is reported as a misconfiguration.

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebViewDelegate.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class ActivityIndicator;
class WebView;
}
class SHROAuthView;

class SHROAuthViewDelegate {
public:
    virtual ~SHROAuthViewDelegate() = default;
    virtual std::optional<platform::net::URL> authorizeCallbackURL() const = 0;
    virtual void tokenAuthorizeView_didFinishWithSuccess_queryParams_error(SHROAuthView& view, bool success,
        const std::optional<std::map<std::string, std::string>>& queryParams, const std::optional<platform::Error>& error)
        = 0;
    virtual void tokenAuthorizeCancelledView(SHROAuthView& view) = 0;
};

class SHROAuthView : public platform::ViewController, public platform::WebViewDelegate {
public:
    // Loads the page at once; nothing when no web view can be made.
    static std::shared_ptr<SHROAuthView> initWithURL_delegate(
        const platform::net::URL& url, std::shared_ptr<SHROAuthViewDelegate> delegate);

    const std::shared_ptr<platform::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<platform::ActivityIndicator>& spinner() const { return m_spinner; }
    std::shared_ptr<SHROAuthViewDelegate> delegate() const { return m_delegate; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    // The navigation bar's Cancel button.
    void cancel();
    void startSpinner();
    void stopSpinner();

    bool webView_shouldStartLoadWithRequest_navigationType(
        platform::WebView&, const platform::net::URLRequest& request, platform::WebViewNavigationType) override;
    void webViewDidStartLoad(platform::WebView&) override { startSpinner(); }
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webView_didFailLoadWithError(platform::WebView&, const platform::Error& error) override;

    // Whether `url` is the callback address: same scheme, host, port and path.
    static bool isCallback(const platform::net::URL& url, const platform::net::URL& callback);
    // The query's name=value pairs, values decoded; parts that do not split into exactly
    // two pieces at "=" are left out.
    static std::map<std::string, std::string> queryParameters(const std::string& query);

private:
    std::shared_ptr<platform::WebView> m_webView;
    std::shared_ptr<SHROAuthViewDelegate> m_delegate;
    std::shared_ptr<platform::ActivityIndicator> m_spinner;
};
