#pragma once

// WebViewDouble: the headless web view. It keeps the web view contract (WebView.h) to the
// letter, loading from a WebViewWorld instead of the network: navigations are asked about
// on a later turn of the main run loop, loads take the time their page says on the run
// loop's clock, frames and redirects ask the delegate like any navigation, and scripts
// answer what the world scripted (each document begins with the view's document scripts, so
// ScriptCall::defines sees them; messages a reply posts reach the delegate on a later turn).
// Asynchronous evaluations run and answer on a later turn, on a busy page (Page::busy) only
// after its busy time on the run loop's clock; the synchronous ones count the time they
// would have held their caller.
// It keeps its own back/forward list, so a page's history.back() arrives as a back/forward
// navigation.
//
// Tests drive the page as a user would (clickLink, submitForm, historyBack) and inspect what
// was asked: the requests that went out, the scripts evaluated and the delegate calls.

#include "platform/headless/WebViewWorld.h"
#include "platform/ui/WebView.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::headless {

class WebViewDouble final : public WebView {
public:
    WebViewDouble(std::shared_ptr<WebViewWorld> world, Rect frame);
    ~WebViewDouble() override;
    static std::shared_ptr<WebViewDouble> create(std::shared_ptr<WebViewWorld> world, Rect frame = {});

    void loadRequest(const net::URLRequest& request) override;
    void loadHTMLString_baseURL(const std::string& html, const std::optional<net::URL>& baseURL) override;
    void stopLoading() override;
    void reload() override;
    bool isLoading() const override;
    std::optional<net::URLRequest> request() const override;
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) override;
    void evaluateJavaScript_completionHandler(const std::string& script, ScriptCompletion completion) override;
    std::shared_ptr<Image> snapshot() const override;
    bool pointerIsOverLinkOrPicture() const override { return m_pointerOverLinkOrPicture; }
    // What the engine reports under the pointer as the person moves it.
    void setPointerOverLinkOrPicture(bool over) { m_pointerOverLinkOrPicture = over; }

    // What the user does in the page (asked as from a person). Links and form targets are
    // resolved against the document's URL; each returns false when there is no document,
    // no history entry or no URL to act on.
    bool clickLink(const std::string& url);
    bool submitForm(const std::string& url, const std::string& body = {});
    // The page's own history.back() and history.forward(), and its own location changes:
    // the page's scripts, not a person.
    bool historyBack();
    bool historyForward();
    // The page sets its location (a script navigation of type "other").
    bool pageNavigates(const std::string& url);

    // Every request that went out (after the delegate allowed it), with the headers it
    // carried, in order.
    const std::vector<net::URLRequest>& requests() const { return m_requests; }
    std::vector<std::string> requestURLs() const;
    const std::vector<std::string>& evaluatedScripts() const { return m_evaluatedScripts; }
    // How long the synchronous evaluations held their callers waiting on a busy page
    // (Page::busy), each up to kScriptTimeout.
    double heldSeconds() const { return m_heldSeconds; }
    // This view's delegate calls, as DelegateCall::text() writes them.
    std::vector<std::string> delegateCalls() const;
    // The back/forward list as URL strings and the index of the current entry (-1 empty).
    std::vector<std::string> backForwardList() const;
    int backForwardIndex() const { return m_historyIndex; }
    // The HTML of the current document.
    std::string documentHTML() const;

    const std::shared_ptr<WebViewWorld>& world() const { return m_world; }

private:
    struct HistoryItem {
        net::URLRequest request;
        std::optional<std::string> html; // an HTML-string load
        bool fromForm { false };
    };
    struct Navigation {
        std::uint64_t id { 0 };
        HistoryItem item;
        WebViewNavigationType type { WebViewNavigationType::Other };
        int historyTarget { -1 }; // the entry a back/forward move goes to
        bool fromPerson { false }; // the user's act or the caller's load, not the page's script
    };
    struct Document {
        HistoryItem item;
        std::string html;
        std::optional<Page> page;
        std::vector<std::string> scripts;
    };
    struct Load {
        std::uint64_t id { 0 };
        Navigation navigation;
        net::URLRequest current; // after redirects
        int redirects { 0 };
        bool committed { false };
        std::vector<std::uint64_t> frames; // sub-frames still loading
        std::optional<PageNavigation> whenLoaded;
    };

    // Runs the script in the document on show and applies what it does.
    ScriptReply runScript(const std::string& script);
    void queueNavigation(HistoryItem item, WebViewNavigationType type, bool fromPerson, int historyTarget = -1);
    bool queuePageNavigation(const PageNavigation& navigation, bool fromPerson = false);
    void decide(std::uint64_t navigationId);
    void start(Navigation navigation);
    void scheduleResponse();
    void respond(std::uint64_t loadId);
    void commit(const Page& page, std::string html);
    void startFrames(const Page& page);
    void frameEnded(std::uint64_t loadId, std::uint64_t frameId, long code, const std::string& url);
    void finishMainFrameIfDone();
    void failLoad(long code);
    void cancelLoad();
    Page pageFor(const net::URLRequest& request, bool isHTMLString) const;

    bool ask(const net::URLRequest& request, WebViewNavigationType type, bool fromPerson);
    void post(std::function<void(WebViewDouble&)> step);
    void after(double seconds, std::uint64_t loadId, std::function<void(WebViewDouble&)> step);
    const void* timerKey() const;
    void deliver(DelegateCall::Kind kind, const std::string& url, long errorCode = 0);
    void sendRequest(net::URLRequest request);
    static void storeCookies(const Page& page, const net::URLRequest& request);
    std::optional<net::URL> resolve(const std::string& url) const;
    double timeoutOf(const net::URLRequest& request) const;

    std::shared_ptr<WebViewWorld> m_world;
    std::uint64_t m_nextId { 1 };
    std::deque<Navigation> m_queued;
    std::optional<Load> m_load;
    std::optional<Document> m_document;
    // Counts the documents committed: an answer belongs to the document it was asked in.
    std::uint64_t m_documentNumber { 0 };
    double m_heldSeconds { 0 };
    bool m_pointerOverLinkOrPicture { false };
    std::vector<HistoryItem> m_history;
    int m_historyIndex { -1 };
    std::vector<net::URLRequest> m_requests;
    std::vector<std::string> m_evaluatedScripts;
};

}
