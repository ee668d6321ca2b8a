/*
 * Shows the service's authorisation page in a web view and reports the outcome to the delegate.
 * initWithURL_delegate builds the web view, makes this view its delegate and starts loading;
 * loadView puts it on screen with a cancel button and a spinner. Each navigation is checked
 * against the delegate's callback address. On a match, the query is parsed and reported as
 * success, and the load is stopped. Success, cancel and the host check move the delegate out
 * before reporting, so nothing is reported after them; load failures report without dropping it.
 */
#include "sharing/SHROAuthView.h"

#include "platform/foundation/PercentEscape.h"
#include "platform/net/NetErrors.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/WebView.h"
#include "sharing/SHR.h"
#include "sharing/SHRServiceSettings.h"

using namespace platform;
using platform::net::URL;

std::shared_ptr<SHROAuthView> SHROAuthView::initWithURL_delegate(const URL& url, std::shared_ptr<SHROAuthViewDelegate> delegate)
{
    // Returns null when no web view can be made; tokenAuthorize treats that as an authorisation
    // error.
    auto webView = WebView::create();
    if (!webView)
        return nullptr;
    auto view = std::make_shared<SHROAuthView>();
    view->m_delegate = std::move(delegate);
    webView->setScalesPageToFit(true);
    webView->setDataDetectorTypes(DataDetectorTypeNone);
    // This view becomes the web view's delegate, so navigation and load events come back to the
    // methods below.
    webView->setDelegate(view->sharedAs<SHROAuthView>());
    view->m_webView = webView;
    webView->loadRequest(net::URLRequest(url));
    return view;
}

void SHROAuthView::loadView()
{
    setView(m_webView);
    // Cancel on the left of the navigation bar; the spinner on its right while pages load.
    std::weak_ptr<SHROAuthView> weak = sharedAs<SHROAuthView>();
    auto cancelButton = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel);
    // The action holds the view only weakly, so the button doesn't keep a dismissed view alive.
    cancelButton->setAction(weak, "cancel", [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->cancel();
    });
    navigationItem()->setLeftBarButtonItem(cancelButton);
    // The spinner may already exist if startSpinner ran before the view was loaded.
    if (!m_spinner) {
        m_spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::White, Rect(0, 0, 20, 20));
        m_spinner->setHidesWhenStopped(true);
    }
    navigationItem()->setRightBarButtonItem(BarButtonItem::withCustomView(m_spinner));
}

void SHROAuthView::cancel()
{
    // keep holds the view alive while the delegate runs, since the delegate may hide it.
    auto keep = sharedAs<SHROAuthView>();
    // The delegate is moved out, so a second cancel reports nothing; the view is still hidden even
    // when no delegate is left.
    if (auto delegate = std::move(m_delegate))
        delegate->tokenAuthorizeCancelledView(*this);
    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
}

void SHROAuthView::startSpinner()
{
    if (!m_spinner) {
        m_spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::White, Rect(0, 0, 20, 20));
        m_spinner->setHidesWhenStopped(true);
    }
    m_spinner->startAnimating();
}

void SHROAuthView::stopSpinner()
{
    if (m_spinner)
        m_spinner->stopAnimating();
}

// Compares scheme, host, port and path only; the query is left out because it carries the answer.
bool SHROAuthView::isCallback(const URL& url, const URL& callback)
{
    return url.scheme() == callback.scheme() && url.host() == callback.host() && url.port() == callback.port()
        && url.path() == callback.path();
}

// Splits on '&' and keeps only parts with exactly one '='; a later duplicate key overwrites an
// earlier one. Values are form-unescaped, falling back to the raw text when that fails, and keys
// are used as they are. For example, "oauth_token=abc&x&y=1=2&z=" gives oauth_token "abc" and z
// "".
std::map<std::string, std::string> SHROAuthView::queryParameters(const std::string& query)
{
    std::map<std::string, std::string> parameters;
    std::size_t at = 0;
    // The <= lets the loop visit an empty last part, such as the one after a trailing '&'. at then
    // passes the end and the loop stops.
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        std::string_view part = std::string_view(query).substr(at, end - at);
        std::size_t equals = part.find('=');
        if (equals != std::string_view::npos && part.find('=', equals + 1) == std::string_view::npos) {
            std::string_view raw = part.substr(equals + 1);
            parameters[std::string(part.substr(0, equals))] = unescapeForm(raw).value_or(std::string(raw));
        }
        at = end + 1;
    }
    return parameters;
}

bool SHROAuthView::webView_shouldStartLoadWithRequest_navigationType(WebView&, const net::URLRequest& request, WebViewNavigationType)
{
    // Without a delegate or a callback address, every navigation is allowed.
    auto callback = m_delegate ? m_delegate->authorizeCallbackURL() : std::nullopt;
    if (!callback || !isCallback(request.url(), *callback))
        return true;
    std::optional<std::map<std::string, std::string>> parameters;
    // A callback without a query is reported as success with no parameters; the sharer then finds
    // no oauth_token and shows an error.
    if (auto query = request.url().query())
        parameters = queryParameters(*query);
    // Reported once: the delegate is dropped first, so that nothing follows.
    auto keep = sharedAs<SHROAuthView>();
    auto delegate = std::move(m_delegate);
    delegate->tokenAuthorizeView_didFinishWithSuccess_queryParams_error(*this, true, parameters, std::nullopt);
    // Returning false keeps the web view from loading the callback address.
    return false;
}

void SHROAuthView::webViewDidFinishLoad(WebView& webView)
{
    stopSpinner();
    if (!m_delegate)
        return;
    auto page = webView.request();
    // Only pages on the micro-blog service's configured OAuth host are checked; an empty setting
    // turns the check off.
    std::string microBlogHost = shrServiceSetting(kSHRMicroBlogService, "oauth_host");
    if (!page || microBlogHost.empty() || page->url().host() != URL::parse("https://" + microBlogHost).value_or(URL()).host())
        return;
    // On that host, a non-empty oauth_pin element is reported as a failure with a setup error, and
    // the delegate is dropped so nothing follows it.
    if (webView.stringByEvaluatingJavaScriptFromString("document.getElementById('oauth_pin').innerHTML").empty())
        return;
    auto keep = sharedAs<SHROAuthView>();
    auto delegate = std::move(m_delegate);
    delegate->tokenAuthorizeView_didFinishWithSuccess_queryParams_error(*this, false, std::nullopt,
        SHR::error(shrLocalizedFormat("Your Twitter sharer is not configured correctly: its application type must be set "
                                      "to Browser and a callback URL must be defined.")));
}

void SHROAuthView::webView_didFailLoadWithError(WebView&, const Error& error)
{
    // Cancelled loads, missing files and interrupted frame loads are not reported.
    const bool harmless
        = (error.domain() == kURLErrorDomain && (error.code() == net::URLErrorCancelled || error.code() == net::URLErrorFileDoesNotExist))
        || (error.domain() == kWebKitErrorDomain && error.code() == WebKitErrorFrameLoadInterrupted);
    if (harmless || !m_delegate)
        return;
    stopSpinner();
    auto keep = sharedAs<SHROAuthView>();
    // Unlike the other reports, this one keeps the delegate, so a later load can still reach the
    // callback or report again.
    m_delegate->tokenAuthorizeView_didFinishWithSuccess_queryParams_error(*this, false, std::nullopt, error);
}
