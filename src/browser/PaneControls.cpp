/*
 * Implements the helpers the pane features share. View helpers skip a view the interface lacks.
 * The busy and resting looks switch the same controls the opposite ways. Script helpers either
 * wait for the page's answer or send it later, only while both the owner and the web view asked
 * still stand.
 */
#include "browser/PaneControls.h"

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace browser {

void setY(const std::shared_ptr<platform::View>& view, double y)
{
    if (!view)
        return;
    platform::Rect frame = view->frame();
    frame.origin.y = y;
    view->setFrame(frame);
}

void setTouchable(const std::shared_ptr<platform::View>& view, bool touchable)
{
    if (view)
        view->setUserInteractionEnabled(touchable);
}

void setNetworkActivity(bool visible)
{
    Application::shared().setNetworkActivityIndicatorVisible(visible);
}

bool isPaneShown(const PaneState& pane, int number)
{
    // A pane without a container counts as shown. Pane 2 or 3 with its container hidden answers
    // false, so showResting leaves that pane's title hidden.
    return number == 1 || !pane.views().browserView || !pane.views().browserView->isHidden();
}

void showBusy(PaneState& pane)
{
    setHidden(pane.views().webStop, false);
    if (pane.views().activityInd)
        pane.views().activityInd->startAnimating();
    setNetworkActivity(true);
    setHidden(pane.views().title, true);
    setHidden(pane.views().haloBrowserMenuButton, true);
}

void beginLoad(PaneState& pane)
{
    setHidden(pane.views().webStop, false);
    // This dereferences webView without a check, which is why the header requires one. The running
    // load stops before showBusy and prepareForLoad, so the pane's reset comes after the old load
    // has ended.
    if (pane.views().webView->isLoading())
        pane.views().webView->stopLoading();
    showBusy(pane);
    pane.prepareForLoad();
}

void showResting(PaneState& pane, int number)
{
    setHidden(pane.views().webStop, true);
    if (pane.views().activityInd)
        pane.views().activityInd->stopAnimating();
    setNetworkActivity(false);
    // Pane 1 always gets its title back; a closed pane 2 or 3 keeps it hidden.
    if (isPaneShown(pane, number))
        setHidden(pane.views().title, false);
    setHidden(pane.views().haloBrowserMenuButton, false);
}

void setTitle(PaneState& pane, const std::string& text)
{
    if (pane.views().title)
        pane.views().title->setText(text);
    // The pane is told of the title even when the interface has no title label.
    pane.titleChanged(text);
}

std::string paneNoticeTitle(int number)
{
    return "Pane " + std::to_string(number);
}

std::string committedHost(const PaneState& pane)
{
    // Reads the request the view holds instead of evaluating script, so the page is not asked and
    // a busy page cannot hold it up.
    auto shown = pane.views().webView ? pane.views().webView->request() : std::nullopt;
    return shown ? shown->url().host() : std::string();
}

std::string evaluate(PaneState& pane, const std::string& script)
{
    return pane.views().webView ? pane.views().webView->stringByEvaluatingJavaScriptFromString(script) : std::string();
}

void evaluateLater(PaneState& pane, const std::string& script)
{
    if (pane.views().webView)
        pane.views().webView->evaluateJavaScript_completionHandler(script, {});
}

void evaluateLater(
    PaneState& pane, std::weak_ptr<const void> owner, const std::string& script, std::function<void(const std::string&)> then)
{
    if (!pane.views().webView)
        return;
    // Held weakly so the answer can be checked against the view the pane holds when it arrives. If
    // the pane's webView has been replaced in the meantime, the answer belongs to the old page and
    // is dropped.
    std::weak_ptr<WebView> asked = pane.views().webView;
    pane.views().webView->evaluateJavaScript_completionHandler(
        script, [&pane, owner = std::move(owner), asked, then = std::move(then)](const std::string& answer) {
            if (owner.expired() || asked.expired() || pane.views().webView != asked.lock())
                return;
            then(answer);
        });
}

void setTitleFromPage(PaneState& pane, std::weak_ptr<const void> owner, std::function<void(const std::string&)> then)
{
    // The owner and view checks happen inside evaluateLater, so setTitle and `then` run only when
    // the answer is current.
    evaluateLater(pane, std::move(owner), "document.title", [&pane, then = std::move(then)](const std::string& title) {
        setTitle(pane, title);
        if (then)
            then(title);
    });
}

void stopQuietly(PaneState& pane, const std::weak_ptr<WebViewDelegate>& delegate)
{
    if (!pane.views().webView)
        return;
    // With no delegate set, the stop reports nothing. The delegate set afterwards is the one
    // passed in, which need not be the one the view had before.
    pane.views().webView->setDelegate({});
    if (pane.views().webView->isLoading())
        pane.views().webView->stopLoading();
    pane.views().webView->setDelegate(delegate);
}

net::URLRequest pageRequest(const net::URL& url, net::URLRequestCachePolicy policy, double timeout)
{
    return net::URLRequest(url, policy, timeout);
}

}
