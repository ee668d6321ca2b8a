#pragma once

// Small helpers the pane features share: showing and hiding a pane's controls when the
// interface has them, the pane's busy and resting looks, and running a script in a pane.

#include "browser/PaneState.h"

#include "platform/net/URLRequest.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class WebViewDelegate;
}

namespace browser {

template<typename ViewType>
void setHidden(const std::shared_ptr<ViewType>& view, bool hidden)
{
    if (view)
        view->setHidden(hidden);
}

// Moves the view's top edge to `y`; nothing when the interface lacks the view.
void setY(const std::shared_ptr<platform::View>& view, double y);
// Lets the view take touches or not; nothing when the interface lacks the view.
void setTouchable(const std::shared_ptr<platform::View>& view, bool touchable);

void setNetworkActivity(bool visible);

// Whether the pane's container is on screen (pane 1 counts as always shown).
bool isPaneShown(const PaneState& pane, int number);

// A load under way: stop button shown, spinner and network indicator on, title and halo
// button hidden.
void showBusy(PaneState& pane);
// Before a new page goes into the pane's web view (which it must have): a load under way
// stops, the pane shows busy, and the page's load counters start again.
void beginLoad(PaneState& pane);
// Back at rest: stop button hidden, spinner and network indicator off, halo button shown,
// the title shown (panes 2 and 3 only while they are on screen).
void showResting(PaneState& pane, int number);

void setTitle(PaneState& pane, const std::string& text);

// The title of a pop-up notice about a pane, with the number the person knows it by.
std::string paneNoticeTitle(int number);

// The host of the address the pane's view committed to ("" without one): read without
// asking the page.
std::string committedHost(const PaneState& pane);

// The page's answer, or "" when the pane has no web view. Waits on a busy page: only for
// what must answer within the call.
std::string evaluate(PaneState& pane, const std::string& script);
// Runs the script in the pane's page without waiting on it or for its answer.
void evaluateLater(PaneState& pane, const std::string& script);
// The same, and `then` gets the answer on a
// later turn, only while `owner` lives and the pane still shows the view asked; a stale
// answer is dropped. Answers come in the order the scripts were asked.
void evaluateLater(
    PaneState& pane, std::weak_ptr<const void> owner, const std::string& script, std::function<void(const std::string&)> then);
// Asks the pane's page for its title without waiting on it: the title is set (and `then`
// called with it) on a later turn, only while `owner` lives and the pane still shows the
// same view. A busy page's title comes late or not at all; nothing waits for it.
void setTitleFromPage(PaneState& pane, std::weak_ptr<const void> owner, std::function<void(const std::string&)> then = {});

// Stops the pane's web view without telling its delegate about it: the delegate is
// cleared for the stop and `delegate` set afterwards.
void stopQuietly(PaneState& pane, const std::weak_ptr<platform::WebViewDelegate>& delegate);
// A request for a pane load with the given time-out and cache policy.
platform::net::URLRequest pageRequest(const platform::net::URL& url,
    platform::net::URLRequestCachePolicy policy = platform::net::URLRequestCachePolicy::UseProtocolCachePolicy,
    double timeout = platform::net::kDefaultRequestTimeout);

}
